/*
 * Checks the version file reader against files built byte by byte. The helper arquivo puts padding
 * before one block, and the test writes each case to the same path and compares both fields read
 * back.
 */
#include "server/tasks/maintenance/ArquivoVersaoQD.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/TempDir.h"

namespace {

// A file of `antes` bytes of padding, then a 526-byte block with the
// version text at 6 and the data version at 16.
std::string arquivo(std::size_t antes, const std::string& versao, uint32_t dados, std::size_t tamanhoBloco = 526) {
  std::string bloco(tamanhoBloco, 'x');
  // Zeroes bytes 6 to 15 so that a shorter version text is followed by zeros instead of filler.
  for (std::size_t i = 6; i < bloco.size() && i < 16; ++i) bloco[i] = '\0';
  bloco.replace(6, versao.size(), versao);
  if (bloco.size() >= 20) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bloco[16 + i] = static_cast<char>((dados >> (8 * i)) & 0xFF);
  }
  return std::string(antes, 'p') + bloco;
}

TEST(ArquivoVersaoQD, ReadsTheLastBlockOfTheFile) {
  vorn_test::TempDir dir("versaoqd");
  struct Caso {
    std::string bytes;
    std::string versao;
    uint32_t dados;
  } casos[] = {
      {arquivo(0, "2.82", 7), "2.82", 7},
      {arquivo(1052, "3.1", 0x01020304), "3.1", 0x01020304},
      {arquivo(0, "2.8\xE7", 0), "2.8\u00e7", 0},  // Windows-1252 text
      {arquivo(0, "", 5), "", 5},
      {arquivo(0, "2.82", 9, 525), "", 0},  // no whole block
      {"", "", 0},
  };
  for (const auto& caso : casos) {
    // The temporary stream closes at the end of the statement, before the file is read.
    std::ofstream(dir.path() / "VERSAO.QD", std::ios::binary | std::ios::trunc) << caso.bytes;
    const auto lido = lerArquivoVersaoQD(dir.path() / "VERSAO.QD");
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->versao, caso.versao);
    EXPECT_EQ(lido->versaoDados, caso.dados);
  }
  // A missing file gives no result, whereas an empty one gives empty text and 0.
  EXPECT_FALSE(lerArquivoVersaoQD(dir.path() / "NADA.QD"));
}

}  // namespace
