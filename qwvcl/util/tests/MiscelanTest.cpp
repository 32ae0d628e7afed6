/*
 * Pins the utility functions with tables of inputs and exact results: number formatting and
 * parsing, check digits, classification codes, colours and paths. The input and output tests work
 * on real descriptors and streams instead, using a temporary folder, a pipe and a full device, so
 * that short transfers and failed writes really occur. One test changes the locale of the whole
 * process and has to put it back for those that follow.
 */
#include "qwvcl/util/Miscelan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(Miscelan, RedondoRoundsTiesAwayFromZeroOnTheExactValue) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    double valor;
    short decimais;
    const char* texto;
  } casos[] = {
      {1234.5678, 2, "1234.57"},
      {3, 0, "3"},
      {0.125, 2, "0.13"},  // exact tie: away from zero, not to even
      {0.625, 2, "0.63"},  // exact tie whose even neighbour is below
      {-0.125, 2, "-0.13"},
      {1.005, 2, "1.00"},  // 1.00499999999999989...
      {2.675, 2, "2.67"},  // 2.67499999999999982...
      {2.5, 0, "3"},
      {0.5, 0, "1"},
      {-2.5, 0, "-3"},
      {99.5, 0, "100"},    // the carry adds a digit
      {-9.95, 1, "-9.9"},  // -9.949999... is no tie
      {999.9375, 3, "999.938"},
      {0, 2, "0.00"},
      {-0.001, 2, "-0.00"},
      {1.0 / 3, 6, "0.333333"},
      {1e20, 2, "100000000000000000000.00"},
      {0.1, 20, "0.10000000000000000555"},
      {-1, -1, "-1.000000"},
      {inf, 2, "inf"},
      {-inf, 2, "-inf"},
      {std::nan(""), 2, "nan"},
  };
  // A decimal count of -1 falls back to six places, giving "-1.000000". A value that rounds to
  // zero keeps its sign, so -0.001 gives "-0.00".
  for (const auto& c : casos) EXPECT_EQ(Redondo(c.valor, c.decimais), c.texto) << c.valor << " " << c.decimais;
}

TEST(Miscelan, NumbersIgnoreTheProcessLocale) {
  // setlocale returns null for a locale that is not installed, so the second name is tried only
  // after the first fails.
  if (!std::setlocale(LC_ALL, "pt_BR.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  // Under these locales the C library's own functions would print "1234,50" and stop reading "1.5"
  // at the point, giving 1.
  EXPECT_EQ(Redondo(1234.5, 2), "1234.50");
  EXPECT_DOUBLE_EQ(StrToValor("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToValor("1,5"), 1.5);
  // The locale belongs to the process, so later tests would otherwise run with the decimal comma.
  std::setlocale(LC_ALL, "C");
}

TEST(Miscelan, StrToValorReadsTheLeadingNumberRoundedToSixDecimals) {
  // A comma counts as the decimal point and reading stops at the first character that no longer
  // fits. "1.234,56" is thus read as 1.234 and ends at the comma, and "1e+" drops the unfinished
  // exponent and gives 1. Text without a leading number gives 0.
  struct Caso {
    const char* texto;
    double valor;
  } casos[] = {
      {"", 0},
      {"abc", 0},
      {",", 0},
      {"1,5", 1.5},
      {"-2,5", -2.5},
      {"12,3456789", 12.345679},
      {"1.234,56", 1.234},
      {"  +3e2x", 300},
      {"1e", 1},
      {"1e+", 1},
      {".5", 0.5},
      {"5.", 5},
      {"- 5", 0},
      {"7 kg", 7},
      {"\t-0,0000004", -0.0},
      {"0,0000015", 0.000002},
      {"1e-400", 0},
  };
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(StrToValor(c.texto), c.valor) << c.texto;
  // A number too large for a double becomes infinity with its sign, while the too small 1e-400
  // above becomes 0.
  EXPECT_EQ(StrToValor("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(StrToValor("-1e400"), -std::numeric_limits<double>::infinity());
}

TEST(Miscelan, CalcDigitosAppendsTheMethodsDigit) {
  // Method 2 traced for 123: 3*2 + 2*3 + 1*4 = 16, 16 mod 11 = 5, digit 11 - 5 = 6, result 1236.
  struct Caso {
    int codigo;
    short metodo;
    int resultado;
  } casos[] = {
      {123, 0, 1237},
      {123, 1, 1236},
      {123, 2, 1236},
      {123, 3, 1230},
      {123, 4, 123},
      {9, 2, 94},
      {9, 3, 92},
      {0, 0, 1},
      {0, 3, 0},
      {987654321, -1, 987654321},
      {214748364, 0, 2147483644},  // the largest code whose result still fits
      {-5, 7, -5},                 // no method, no check
  };
  for (const auto& c : casos) EXPECT_EQ(CalcDigitos(c.codigo, c.metodo), c.resultado) << c.codigo << " " << c.metodo;
  // 214748365 * 10 is already 2147483650, above the largest int, 2147483647, so no digit could be
  // appended.
  EXPECT_THROW(CalcDigitos(214748365, 0), plat::Exception);
  // A negative code throws under method 2, though -5 under method 7 came back unchanged above.
  EXPECT_THROW(CalcDigitos(-1, 2), plat::Exception);
}

TEST(Miscelan, CalcDigitosModulus11KeepsRaisingTheWeight) {
  // 123456789: from the right 9*2 + 8*3 + ... + 2*9 + 1*10 = 210, 210 mod 11 = 1, digit 0.
  // Weights cycling back to 2 after 9 would give 202 and the digit 7.
  EXPECT_EQ(CalcDigitos(123456789, 2), 1234567890);
  // 23456789: 9*2 + 8*3 + ... + 2*9 = 200, 200 mod 11 = 2, digit 9.
  EXPECT_EQ(CalcDigitos(23456789, 2), 234567899);
}

TEST(Miscelan, ClassificationPatterns) {
  // The pattern lists the width of each level: 1+1+1+2+3 = 8 digits in 5 levels.
  EXPECT_EQ(DigFormClassif("1,1,1,2,3"), 8);
  EXPECT_EQ(NivFormClassif("1,1,1,2,3"), 5);
  EXPECT_EQ(DigFormClassif(""), 0);
  EXPECT_EQ(NivFormClassif(""), 0);
  EXPECT_EQ(DigFormClassif("2,x,3"), 5);  // a non-digit width counts 0
  struct Caso {
    const char* padrao;
    const char* codigo;
    int nivel;
  } casos[] = {
      {"", "123", 0},
      {"1,1,1,2,3", "", 1},
      {"1,1,1,2,3", "1", 1},
      {"1,1,1,2,3", "123", 3},
      {"1,1,1,2,3", "1234", 4},
      {"1,1,1,2,3", "12345", 4},
      {"1,1,1,2,3", "123456", 5},
      {"1,1,1,2,3", "123456789", 5},
      {"1,1,1,2,3", "12ção", 4},
  };
  // The levels end at 1, 2, 3, 5 and 8 characters, and a code belongs to the level it has reached,
  // even partly: "1234" is in level 4. A longer code stays at the last level and an empty one
  // counts as level 1. "12ção" has 5 characters but 7 bytes, so counting bytes would give 5
  // instead of 4.
  for (const auto& c : casos) EXPECT_EQ(NivClassif(c.padrao, c.codigo), c.nivel) << c.padrao << " " << c.codigo;
}

TEST(Miscelan, DelTreeLeavesTheFolderAlone) {
  vorn_test::TempDir pasta("miscelan");
  const fs::path arquivo = pasta.path() / "a.txt";
  // The folder gets a file so that a deletion would be noticed.
  std::FILE* f = std::fopen(arquivo.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The call reports 0 and deletes nothing.
  EXPECT_EQ(DelTree(pasta.path().string()), 0);
  EXPECT_TRUE(fs::exists(arquivo));
}

TEST(Miscelan, FileReadAndWriteTransferWholeCounts) {
  vorn_test::TempDir pasta("miscelan");
  const std::string nome = (pasta.path() / "versao.dat").string();
  const int fd = ::open(nome.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // There is no terminating zero, so the comparison below passes the length explicitly.
  const char versao[4] = {1, 2, 3, 4};
  EXPECT_EQ(QWFileWrite(fd, versao, 4), 4);
  EXPECT_EQ(QWFileWrite(fd, versao, 2, nome), 2);
  // Reads and writes share one file offset, which stands at 6 after the two writes.
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  char lido[8] = {};
  EXPECT_EQ(QWFileRead(fd, lido, 4, nome), 4);
  EXPECT_EQ(std::string(lido, 4), std::string(versao, 4));
  EXPECT_EQ(QWFileRead(fd, lido, 8), 2);  // only two bytes are left
  EXPECT_EQ(QWFileRead(fd, lido, 8), 0);
  ::close(fd);
  // A closed descriptor is reported as -1, not as an exception.
  EXPECT_EQ(QWFileRead(fd, lido, 4), -1);
  EXPECT_EQ(QWFileWrite(fd, versao, 4), -1);
}

TEST(Miscelan, FileReadCollectsBytesThatArriveInPieces) {
  int canal[2];
  ASSERT_EQ(::pipe2(canal, O_CLOEXEC), 0);
  // The writer sends 3 bytes and later 5, so a single read could return just "abc". QWFileRead has
  // to go on until all 8 have arrived.
  std::thread escritor([&] {
    EXPECT_EQ(QWFileWrite(canal[1], "abc", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(QWFileWrite(canal[1], "defgh", 5), 5);
    ::close(canal[1]);
  });
  char lido[8];
  EXPECT_EQ(QWFileRead(canal[0], lido, 8), 8);
  EXPECT_EQ(std::string(lido, 8), "abcdefgh");
  // Destroying a thread that was not joined ends the program, and the writer still refers to
  // canal.
  escritor.join();
  ::close(canal[0]);
}

// Red ends up in the lowest byte: "102030" becomes 0x302010. Text after the sixth digit is
// ignored.
TEST(Miscelan, HexToTColorReadsRedGreenBlue) {
  EXPECT_EQ(HexToTColor("FF0000"), 255);
  EXPECT_EQ(HexToTColor("00FF00"), 0xFF00);
  EXPECT_EQ(HexToTColor("0000FF"), 0xFF0000);
  EXPECT_EQ(HexToTColor("abcdef"), 0xEFCDAB);
  EXPECT_EQ(HexToTColor("102030 resto"), 0x302010);
  // "FF 000" and "-10000" have the right length, but a blank or a sign is not a hexadecimal digit.
  for (const char* ruim : {"", "FF00", "GG0000", "FF 000", "-10000"}) {
    EXPECT_THROW(HexToTColor(ruim), plat::Exception) << ruim;
  }
}

// A separator at the end closes the last folder and is not a level of its own, so "C:\A\B\C\" up 1
// is "C:\A\B\" and "C:\A" up 1 is "C:\". Zero levels just drop that separator. Climbing past the
// root, or a negative count, gives an empty text.
TEST(Miscelan, SubirNivelDiretorioClimbsBySeparators) {
  struct Caso {
    const char* caminho;
    int niveis;
    const char* resultado;
  } casos[] = {
      {"C:\\A\\B\\C\\", 1, "C:\\A\\B\\"},
      {"C:\\A\\B\\C\\", 2, "C:\\A\\"},
      {"C:\\A\\B\\C\\", 3, "C:\\"},
      {"C:\\A\\B\\C\\", 4, ""},
      {"C:\\A\\B\\C\\", 0, "C:\\A\\B\\C"},
      {"C:\\", 1, ""},
      {"C:\\A", 1, "C:\\"},
      {"C:\\Área\\Pão\\", 1, "C:\\Área\\"},
      {"C:\\A\\", -1, ""},
      {"/srv/vorn/bin/", 2, "/srv/"},
      {"", 1, ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(subirNivelDiretorio(c.caminho, c.niveis), c.resultado) << c.caminho << " " << c.niveis;
}

TEST(Miscelan, FprWritesOrReportsAFullDisk) {
  std::FILE* memoria = std::tmpfile();
  ASSERT_NE(memoria, nullptr);
  // "total=42" and the line feed make 9 characters, the count returned.
  EXPECT_EQ(Fpr(memoria, "%s=%d\n", "total", 42), 9);
  std::fclose(memoria);

  std::FILE* cheio = std::fopen("/dev/full", "w");
  if (cheio == nullptr) GTEST_SKIP() << "/dev/full is not available";
  // Without a buffer the write reaches the device inside Fpr. With one it would seem to succeed,
  // and the error would surface only in fclose.
  std::setvbuf(cheio, nullptr, _IONBF, 0);
  try {
    Fpr(cheio, "%s", "linha");
    ADD_FAILURE() << "a write to a full device must fail";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Erro de gravação. (Disco cheio ou com defeito)");
  }
  std::fclose(cheio);
}

}  // namespace
