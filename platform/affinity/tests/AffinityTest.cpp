#include "platform/affinity/Affinity.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace aff = plat::affinity;

class Affinity : public ::testing::Test {
 protected:
  void SetUp() override { original_ = aff::threadMask(); }
  void TearDown() override {
    aff::setProcessMask(original_);
    aff::setProcessorCount(0);
  }
  uint64_t original_ = 0;
};

TEST_F(Affinity, SetsEveryThreadOfTheProcess) {
  ASSERT_NE(original_, 0u);
  const uint64_t lowest = original_ & (~original_ + 1);  // one processor we may use
  std::atomic<pid_t> tid{0};
  std::atomic<bool> stop{false};
  std::thread other([&] {
    tid = static_cast<pid_t>(::gettid());
    while (!stop) std::this_thread::yield();
  });
  while (tid == 0) std::this_thread::yield();
  EXPECT_TRUE(aff::setProcessMask(lowest));
  EXPECT_EQ(aff::threadMask(), lowest);
  EXPECT_EQ(aff::threadMask(tid), lowest);
  stop = true;
  other.join();
}

TEST_F(Affinity, RefusedMaskChangesNothing) {
  EXPECT_FALSE(aff::setProcessMask(0));
  EXPECT_EQ(aff::threadMask(), original_);
}

TEST_F(Affinity, ProcessorCountCanBeGiven) {
  EXPECT_GE(aff::processorCount(), 1);
  aff::setProcessorCount(9);
  EXPECT_EQ(aff::processorCount(), 9);
  aff::setProcessorCount(0);
  EXPECT_EQ(aff::processorCount(), static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace
