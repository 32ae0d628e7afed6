#include "platform/files/FileNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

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

// A restore or an import writes thousands of new names into one folder: each
// is looked up first (a twin in another case must be written over), and the
// folder's names must not be read again for each file made.
TEST(FileNames, CreatingManyFilesInOneFolderReadsItOnce) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "Existente.xml"));
  EXPECT_EQ(plat::resolveFileName(dir / "EXISTENTE.XML"), dir / "Existente.xml");
  const uint64_t antes = plat::folderScanCount();
  for (int i = 0; i < 3000; ++i) {
    const std::string nome = dir / ("Nota" + std::to_string(i) + ".xml");
    const std::string lugar = plat::resolveFileName(nome);
    ASSERT_EQ(lugar, nome);
    if (i % 2 == 0) {
      ASSERT_TRUE(plat::createEmptyFile(lugar));
    } else {
      // Behind the resolver's back, as another writer of this process would.
      std::ofstream(lugar).put('x');
    }
  }
  EXPECT_LE(plat::folderScanCount() - antes, 1u);
  // Every one of them is found in another case, and so is the first.
  EXPECT_EQ(plat::resolveFileName(dir / "NOTA2999.XML"), dir / "Nota2999.xml");
  EXPECT_EQ(plat::resolveFileName(dir / "nota0.XML"), dir / "Nota0.xml");
  EXPECT_EQ(plat::resolveFileName(dir / "existente.xml"), dir / "Existente.xml");
  EXPECT_LE(plat::folderScanCount() - antes, 1u);
}

TEST(FileNames, RenamesRemovalsAndAReplacedFolderAreSeen) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createDirectories(dir / "Grupo"));
  ASSERT_TRUE(plat::createEmptyFile(dir / "Grupo/Velho.QD"));
  EXPECT_EQ(plat::resolveFileName(dir / "GRUPO/VELHO.QD"), dir / "Grupo/Velho.QD");
  ASSERT_EQ(::rename((dir / "Grupo/Velho.QD").c_str(), (dir / "Grupo/novo.qd").c_str()), 0);
  EXPECT_EQ(plat::resolveFileName(dir / "GRUPO/VELHO.QD"), dir / "Grupo/VELHO.QD");
  EXPECT_EQ(plat::resolveFileName(dir / "GRUPO/NOVO.QD"), dir / "Grupo/novo.qd");
  ASSERT_EQ(::unlink((dir / "Grupo/novo.qd").c_str()), 0);
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/NOVO.QD"), dir / "Grupo/NOVO.QD");
  // Two spellings: the first in byte order until it goes.
  std::ofstream(dir / "Grupo/b.qd").put('x');
  std::ofstream(dir / "Grupo/B.qd").put('x');
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/B.QD"), dir / "Grupo/B.qd");
  ASSERT_EQ(::unlink((dir / "Grupo/B.qd").c_str()), 0);
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/B.QD"), dir / "Grupo/b.qd");
  // The folder itself moved away and another made under its name.
  ASSERT_EQ(::rename((dir / "Grupo").c_str(), (dir / "Antigo").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "Grupo").c_str(), 0777), 0);
  std::ofstream(dir / "Grupo/Outro.qd").put('x');
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/B.QD"), dir / "Grupo/B.QD");
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/OUTRO.QD"), dir / "Grupo/Outro.qd");
  // And a parent replaced above a folder already read.
  ASSERT_TRUE(plat::createDirectories(dir / "Pai/Filho"));
  std::ofstream(dir / "Pai/Filho/Um.qd").put('x');
  EXPECT_EQ(plat::resolveFileName(dir / "Pai/Filho/UM.QD"), dir / "Pai/Filho/Um.qd");
  ASSERT_EQ(::rename((dir / "Pai").c_str(), (dir / "PaiAntigo").c_str()), 0);
  ASSERT_TRUE(plat::createDirectories(dir / "Pai/Filho"));
  std::ofstream(dir / "Pai/Filho/um.QD").put('x');
  EXPECT_EQ(plat::resolveFileName(dir / "Pai/Filho/UM.QD"), dir / "Pai/Filho/um.QD");
}

// One folder reached by two spellings of its path: the kernel gives both one
// watch, and both must see what is made in it afterwards.
TEST(FileNames, OneFolderUnderTwoPathsSeesEveryChange) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createDirectories(dir / "Grupo"));
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/A.QD"), dir / "Grupo/A.QD");
  EXPECT_EQ(plat::resolveFileName(dir / "./Grupo/A.QD"), dir / "./Grupo/A.QD");
  std::ofstream(dir / "Grupo/a.qd").put('x');
  EXPECT_EQ(plat::resolveFileName(dir / "Grupo/A.QD"), dir / "Grupo/a.qd");
  EXPECT_EQ(plat::resolveFileName(dir / "./Grupo/A.QD"), dir / "./Grupo/a.qd");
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
