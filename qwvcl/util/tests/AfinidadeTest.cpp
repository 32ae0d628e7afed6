#include "qwvcl/util/Afinidade.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/affinity/Affinity.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace aff = plat::affinity;

// Expectations are counted among the processors this test was started on,
// as the routines count them: run under `taskset -c 13,14` the file's "0"
// is processor 13. Processors the machine lacks (a pretended larger machine)
// are dropped by the kernel; a choice left with none changes nothing.
class Afinidade : public ::testing::Test {
 protected:
  void SetUp() override { original_ = aff::threadMask(); }
  void TearDown() override {
    aff::setProcessMask(original_);
    aff::setProcessorCount(0);
  }
  void arquivo(const std::string& bytes) { std::ofstream(dir_ / "AFINIDADE.QW", std::ios::binary) << bytes; }
  std::string conteudo() const { return vorn_test::readText(dir_ / "AFINIDADE.QW"); }
  uint64_t esperado(const std::vector<int>& processadores) const {
    uint64_t mascara = 0;
    for (int p : processadores)
      if (p < 64) mascara |= uint64_t{1} << p;
    return (mascara & original_) != 0 ? (mascara & original_) : original_;
  }
  // The processors the digits name: digit k is the k-th allowed one.
  uint64_t esperado(const std::string& digitos) const {
    const auto permitidos = aff::startProcessors();
    std::vector<int> escolhidos;
    for (char c : digitos)
      if (static_cast<std::size_t>(c - '0') < permitidos.size()) escolhidos.push_back(permitidos[c - '0']);
    return esperado(escolhidos);
  }
  // The lowest k of the processors allowed at start.
  uint64_t menores(int k) const {
    auto p = aff::startProcessors();
    p.resize(static_cast<std::size_t>(k));
    return esperado(p);
  }
  void reiniciar() { aff::setProcessMask(original_); }
  uint64_t original_ = 0;
  vorn_test::TempDir tmp_{"vorn-afinidade"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(Afinidade, SharedForm) {
  struct {
    const char* texto;
    const char* processadores;
  } casos[] = {{"0123", "0123"}, {"3\r\n1\r\n", "13"}, {"processadores 1 e 1", "1"}, {"", ""}, {"abc", ""}};
  for (const auto& c : casos) {
    reiniciar();
    arquivo(c.texto);
    EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_)) << c.texto;
    EXPECT_EQ(aff::threadMask(), esperado(std::string(c.processadores))) << c.texto;
    EXPECT_EQ(conteudo(), c.texto);  // the shared form is never rewritten
  }
}

TEST_F(Afinidade, PerProgramFormIsMergedOnce) {
  arquivo("SERVER:01\r\nWEB:23\r\n");
  EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_EQ(conteudo(), "0123\r\n");
  EXPECT_EQ(aff::threadMask(), esperado(std::string("0123")));
  reiniciar();
  EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_EQ(conteudo(), "0123\r\n");
  EXPECT_EQ(aff::threadMask(), esperado(std::string("0123")));

  arquivo("A:B:31\r\n7\r\nX:\r\n");  // up to the last colon; lines without one stay
  EXPECT_TRUE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_EQ(conteudo(), "137\r\n");
}

TEST_F(Afinidade, WithoutTheFile) {
  EXPECT_FALSE(ajustaAfinidadePeloArquivo(dir_));
  EXPECT_FALSE(fs::exists(dir_ / "AFINIDADE.QW"));
  struct {
    int processadores;
    int escolhidos;  // 0: unchanged
  } casos[] = {{0, 0}, {3, 0}, {4, 3}, {8, 7}, {9, 7}};
  for (const auto& c : casos) {
    reiniciar();
    aff::setProcessorCount(c.processadores);  // 0: the processors this test was started on
    const int n = aff::processorCount();
    const int k = c.processadores ? c.escolhidos : n - 1 - (n > 8 ? 1 : 0);
    ajustarAfinidadeComArquivo(dir_);
    EXPECT_EQ(aff::threadMask(), k >= 3 ? menores(k) : original_) << c.processadores;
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
    const char* processadores;  // empty: unchanged
  } casos[] = {
      {"abc:1\r\n", ""},            // case differs
      {"ABC:18\r\n", "1"},          // 8 cannot be chosen in this form
      {"ABC:1\r\nABC:2\r\n", "1"},  // the first line counts
      {"ABC:11\r\n", "1"},          // a repeated digit is the same processor
      {"ABCD:1\r\nABC:0\r\n", "0"}, {"XABC:1\r\n", ""},
  };
  for (const auto& c : casos) {
    reiniciar();
    arquivo(c.texto);
    AjustaAfinidade("ABC", dir_);
    EXPECT_EQ(aff::threadMask(), esperado(std::string(c.processadores))) << c.texto;
    EXPECT_EQ(conteudo(), c.texto);
  }
  fs::remove(dir_ / "AFINIDADE.QW");
  reiniciar();
  AjustaAfinidade("ABC", dir_);
  EXPECT_EQ(aff::threadMask(), original_);
}

}  // namespace
