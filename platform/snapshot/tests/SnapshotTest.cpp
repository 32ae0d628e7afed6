/*
 * Checks that the system provider returns null and gives the exact Portuguese reason.
 */
#include "platform/snapshot/Snapshot.h"

#include <gtest/gtest.h>

TEST(Snapshot, TheSystemProviderRefusesWithAReason) {
  std::string reason;
  EXPECT_EQ(plat::systemSnapshotProvider().take("C:\\VORN\\SISTEMAS\\EFQW\\", reason), nullptr);
  EXPECT_EQ(reason, "Este sistema não oferece cópias de sombra de volumes.");
}
