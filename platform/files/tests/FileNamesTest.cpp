#include "platform/files/FileNames.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "platform/testing/TempDir.h"

TEST(FileNames, FindsExistingNamesWithoutRegardToCase) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createDirectories(dir / "Grupo01/001"));
  ASSERT_TRUE(plat::createEmptyFile(dir / "Grupo01/Empresas.qd"));
  EXPECT_EQ(plat::resolveFileName(dir / "GRUPO01/EMPRESAS.QD"), dir / "Grupo01/Empresas.qd");
  EXPECT_TRUE(plat::fileExists(dir / "grupo01/empresas.QD"));
  EXPECT_TRUE(plat::directoryExists(dir / "GRUPO01/001"));
  // A missing file keeps the asked spelling inside the folder as it exists.
  EXPECT_EQ(plat::resolveFileName(dir / "GRUPO01/001/DIST0324.QD"), dir / "Grupo01/001/DIST0324.QD");
  EXPECT_EQ(plat::resolveFileName(dir / "NOVO/X.QD"), dir / "NOVO/X.QD");
  // Creating through another spelling never makes a second file.
  ASSERT_TRUE(plat::createEmptyFile(dir / "GRUPO01/EMPRESAS.QD"));
  EXPECT_FALSE(plat::fileExists(dir / "Grupo01/EMPRESAS.QD.x"));
  EXPECT_EQ(plat::fileSize(dir / "Grupo01/Empresas.qd"), 0);
}

TEST(FileNames, ExactSpellingWinsThenByteOrder) {
  vorn_test::TempDir dir;
  // Made behind the resolver's back: it would never make the second one.
  std::ofstream(dir / "dist.qd").put('x');
  std::ofstream(dir / "Dist.QD").put('x');
  EXPECT_EQ(plat::resolveFileName(dir / "dist.qd"), dir / "dist.qd");
  EXPECT_EQ(plat::resolveFileName(dir / "DIST.QD"), dir / "Dist.QD");  // "D" < "d"
}

TEST(FileNames, SeesFilesAddedAfterTheFolderWasScanned) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "a.qd"));
  EXPECT_EQ(plat::resolveFileName(dir / "B.QD"), dir / "B.QD");  // scans the folder
  struct timespec pause {0, 20000000};
  nanosleep(&pause, nullptr);
  ASSERT_TRUE(plat::createEmptyFile(dir / "b.qd"));
  EXPECT_EQ(plat::resolveFileName(dir / "B.QD"), dir / "b.qd");
}

TEST(FileNames, DosDateTimeOfLocalTime) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  std::time_t when = mktime(&t);
  uint32_t dos = plat::dosDateTime(when);
  EXPECT_EQ(dos >> 16, (44u << 9) | (3u << 5) | 15u);
  EXPECT_EQ(dos & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
}
