#include "qwvcl/util/Afinidade.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/affinity/Affinity.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace aff = plat::affinity;

// The kernel keeps only the processors of a mask that this machine (or this
// container) lets us use; a mask left with none is refused and nothing changes.
class Afinidade : public ::testing::Test {
 protected:
  void SetUp() override { original_ = aff::threadMask(); }
  void TearDown() override {
    aff::setProcessMask(original_);
    aff::setProcessorCount(0);
  }
  void arquivo(const std::string& bytes) { std::ofstream(dir_ / "AFINIDADE.QW", std::ios::binary) << bytes; }
  std::string conteudo() const { return vorn_test::readText(dir_ / "AFINIDADE.QW"); }
  uint64_t esperado(uint64_t mascara) const { return (mascara & original_) != 0 ? (mascara & original_) : original_; }
  void reiniciar() { aff::setProcessMask(original_); }
  uint64_t original_ = 0;
  vorn_test::TempDir tmp_{"vorn-afinidade"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(Afinidade, SharedForm) {
  struct {
    const char* texto;
    uint64_t mascara;
  } casos[] = {{"0123", 15}, {"3\r\n1\r\n", 10}, {"processadores 1 e 1", 2}, {"", 0}, {"abc", 0}};
  for (const auto& c : casos) {
    reiniciar();
    arquivo(c.texto);
    EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_)) << c.texto;
    EXPECT_EQ(aff::threadMask(), esperado(c.mascara)) << c.texto;
    EXPECT_EQ(conteudo(), c.texto);  // the shared form is never rewritten
  }
}

TEST_F(Afinidade, PerProgramFormIsMergedOnce) {
  arquivo("SERVER:01\r\nWEB:23\r\n");
  EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_EQ(conteudo(), "0123\r\n");
  EXPECT_EQ(aff::threadMask(), esperado(15));
  reiniciar();
  EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_EQ(conteudo(), "0123\r\n");
  EXPECT_EQ(aff::threadMask(), esperado(15));

  arquivo("A:B:31\r\n7\r\nX:\r\n");  // up to the last colon; lines without one stay
  EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_EQ(conteudo(), "137\r\n");
}

TEST_F(Afinidade, WithoutTheFile) {
  EXPECT_FALSE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_FALSE(fs::exists(dir_ / "AFINIDADE.QW"));
  struct {
    int processadores;
    uint64_t mascara;  // 0: unchanged
  } casos[] = {{3, 0}, {4, 7}, {8, 127}, {9, 127}};
  for (const auto& c : casos) {
    reiniciar();
    aff::setProcessorCount(c.processadores);
    ajustarAfinidadeComArquivo(dir_);
    EXPECT_EQ(aff::threadMask(), c.mascara ? esperado(c.mascara) : original_) << c.processadores;
  }
  // An empty file counts as present: the default rule is not applied.
  arquivo("");
  reiniciar();
  aff::setProcessorCount(4);
  ajustarAfinidadeComArquivo(dir_);
  EXPECT_EQ(aff::threadMask(), original_);
}

TEST_F(Afinidade, OneNamedProgram) {
  struct {
    const char* texto;
    uint64_t mascara;  // 0: unchanged
  } casos[] = {
      {"abc:1\r\n", 0},           // case differs
      {"ABC:18\r\n", 2},          // 8 cannot be chosen in this form
      {"ABC:1\r\nABC:2\r\n", 2},  // the first line counts
      {"ABC:11\r\n", 2},          // a repeated digit is the same processor
      {"ABCD:1\r\nABC:0\r\n", 1}, {"XABC:1\r\n", 0},
  };
  for (const auto& c : casos) {
    reiniciar();
    arquivo(c.texto);
    AjustaAfinidade("ABC", dir_);
    EXPECT_EQ(aff::threadMask(), c.mascara ? esperado(c.mascara) : original_) << c.texto;
    EXPECT_EQ(conteudo(), c.texto);
  }
  fs::remove(dir_ / "AFINIDADE.QW");
  reiniciar();
  AjustaAfinidade("ABC", dir_);
  EXPECT_EQ(aff::threadMask(), original_);
}

}  // namespace
