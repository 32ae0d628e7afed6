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
  struct timespec pause {
    0, 20000000
  };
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

TEST(FileNames, ModificationTimeSetFromADosDateTimeReadsBackTheSame) {
  vorn_test::TempDir dir;
  const std::string arquivo = dir / "Evento.XML";
  ASSERT_TRUE(plat::createEmptyFile(arquivo));
  const uint32_t datas[] = {
      ((44u << 9 | 3u << 5 | 15u) << 16) | (13u << 11 | 45u << 5 | 15u),   // 15/03/2024 13:45:30
      ((0u << 9 | 1u << 5 | 1u) << 16),                                    // 01/01/1980 00:00:00
      ((46u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u),  // 31/12/2026 23:59:58
  };
  for (const uint32_t dos : datas) {
    ASSERT_TRUE(plat::setFileDosDateTime(dir / "EVENTO.xml", dos)) << dos;
    EXPECT_EQ(plat::fileDosDateTime(arquivo), dos) << dos;
  }
  // Month 13, and a file that is not there.
  EXPECT_FALSE(plat::setFileDosDateTime(arquivo, (46u << 9 | 13u << 5 | 1u) << 16));
  EXPECT_FALSE(plat::setFileDosDateTime(dir / "falta.xml", datas[0]));
}
