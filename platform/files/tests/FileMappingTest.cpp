#include "platform/files/FileMapping.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/testing/TempDir.h"

namespace {

// An eight-byte file held open denying writes to others.
class FileMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::createEmptyFile(nome));
    ASSERT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite), plat::OpenStatus::Ok);
    ASSERT_EQ(f.writeAt("abcdefgh", 8, 0), 8);
  }
  vorn_test::TempDir dir;
  const std::string nome = dir / "DADOS.QD";
  plat::File f;
  plat::FileMapping mapa;
};

TEST_F(FileMapping, ShowsLaterWritesAndOnlyTheMappedBytes) {
  EXPECT_FALSE(mapa.map(f, 0));
  ASSERT_TRUE(mapa.map(f, 8));
  EXPECT_TRUE(mapa.covers(0, 8));
  EXPECT_TRUE(mapa.covers(4, 4));
  EXPECT_FALSE(mapa.covers(5, 4));
  EXPECT_FALSE(mapa.covers(-1, 1));
  // A write after the mapping was made shows in it, as in a fresh read.
  ASSERT_EQ(f.writeAt("XY", 2, 3), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapa.data()), 8), "abcXYfgh");
  mapa.reset();
  EXPECT_FALSE(mapa.covers(0, 1));
}

// The mapping must not keep the share mode of the open it was made from: once
// the file is closed another open that denies writes succeeds.
TEST_F(FileMapping, ClosingTheFileReleasesItsShareModeWhileMapped) {
  ASSERT_TRUE(mapa.map(f, 8));
  plat::File outro;
  EXPECT_EQ(outro.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite),
            plat::OpenStatus::SharingViolation);
  f.close();
  EXPECT_EQ(outro.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite), plat::OpenStatus::Ok);
  EXPECT_EQ(mapa.data()[0], 'a');
}

}  // namespace
