/*
 * Pins down the edge cases of the general helper functions: number parsing and formatting, CPF and
 * CNPJ checks, address and path splitting, code pages, processor affinity and file deletion. Most
 * tests run small tables of inputs and expected results, and print the input on failure so that
 * the row can be found. Two areas touch process-wide state, the locale and the affinity mask, and
 * those tests put it back so that later ones are not affected. The deletion test works on real
 * files in a temporary folder.
 */
#include "server/model/FuncoesGerais.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "platform/affinity/Affinity.h"
#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Either decimal mark is accepted, but not both together: there is no thousands separator, so
// "1.234,56" raises instead of giving 1234.56.
TEST(FuncoesGerais, StrToDouble) {
  EXPECT_DOUBLE_EQ(StrToDouble("2.82"), 2.82);
  EXPECT_DOUBLE_EQ(StrToDouble("2,82"), 2.82);
  EXPECT_DOUBLE_EQ(StrToDouble("10"), 10);
  // Outer blanks and an exponent are allowed: -1.5 times 10 squared is -150.
  EXPECT_DOUBLE_EQ(StrToDouble(" -1,5E2 "), -150);
  for (const char* ruim : {"1.234,56", "", "abc", "1,2,3", ",", "1e", "2.82x"}) {
    EXPECT_THROW(StrToDouble(ruim), plat::Exception) << ruim;
  }
}

TEST(FuncoesGerais, DecimalTexts) {
  // Rounded to six decimals: 12.3456789 becomes 12.345679.
  EXPECT_DOUBLE_EQ(converterTextoParaDouble("12,3456789"), 12.345679);
  // Unlike StrToDouble, this conversion does not raise: text without a number gives 0, and in the
  // next case the unit after the number is ignored.
  EXPECT_DOUBLE_EQ(converterTextoParaDouble("abc"), 0);
  EXPECT_DOUBLE_EQ(converterTextoParaDouble("  7.25kg"), 7.25);

  struct {
    double valor;
    int decimais;
    const char* texto;
  } formatos[] = {
      {10.5, 2, "10.50"},   {0.125, 2, "0.13"},  // an exact tie goes away from zero
      {-0.125, 2, "-0.13"}, {2.5, 0, "3"},
      {1.005, 2, "1.00"},  // 1.00499... in binary
      {0.1, 4, "0.1000"},   {1234.5678, 3, "1234.568"},
  };
  for (const auto& f : formatos) EXPECT_EQ(formatarDecimal(f.valor, f.decimais), f.texto) << f.valor;

  // Cuts without rounding, since 12,3456 would round to 12,35. Shorter fractions are not padded,
  // and the original decimal mark is kept.
  EXPECT_EQ(truncarDecimais("12,3456", 2), "12,34");
  EXPECT_EQ(truncarDecimais("12.3", 2), "12.3");
  EXPECT_EQ(truncarDecimais("12", 2), "12");
  EXPECT_EQ(truncarDecimais("1.2,3456", 2), "1.2,");  // the point comes first

  // Only unsigned digits with a single point are reformatted, with a comma and the requested
  // decimals. A bar is dropped first, so "1|234.5" becomes "1234,50". Text with a sign, a second
  // point, a letter or no point comes back unchanged.
  struct {
    const char* texto;
    const char* formatado;
  } xml[] = {
      {"10.5", "10,50"}, {"1|234.5", "1234,50"}, {"1.234.5", "1.234.5"}, {"10", "10"},
      {"-1.5", "-1.5"},  {"1.2a", "1.2a"},       {"RUA 1.5", "RUA 1.5"},
  };
  for (const auto& c : xml) EXPECT_EQ(formatarNumeroXml(c.texto, 2), c.formatado) << c.texto;
}

TEST(FuncoesGerais, NumbersIgnoreTheProcessLocale) {
  // Qt programs set the process locale from the environment.
  if (!std::setlocale(LC_ALL, "pt_BR.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    // Without such a locale the checks would pass trivially, so the test reports itself as
    // skipped.
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_DOUBLE_EQ(StrToDouble("2.82"), 2.82);
  EXPECT_DOUBLE_EQ(converterTextoParaDouble("12,5"), 12.5);
  EXPECT_EQ(formatarDecimal(10.5, 2), "10.50");
  EXPECT_EQ(formatarNumeroXml("10.5", 2), "10,50");
  // Back to the locale a C program starts in. EXPECT failures do not leave the function, so this
  // line also runs after a failed comparison.
  std::setlocale(LC_ALL, "C");
}

// Elements are found by name at any depth and in spite of the document's default namespace. A
// value that is not a number is returned as it stands, and an absent element, an empty one or a
// null node gives an empty text.
TEST(FuncoesGerais, LerDecimalXml) {
  const auto doc = plat::xml::Document::parse(
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><det><imposto><pICMS>0.1</pICMS></imposto>"
      "<xLgr>RUA DAS FLORES</xLgr><vazio/></det></NFe>");
  const auto raiz = doc.root();
  EXPECT_EQ(lerDecimalXml(raiz, "pICMS", 4), "0,1000");
  EXPECT_EQ(lerDecimalXml(raiz, "xLgr", 2), "RUA DAS FLORES");
  EXPECT_EQ(lerDecimalXml(raiz, "vICMS", 2), "");
  EXPECT_EQ(lerDecimalXml(raiz, "vazio", 2), "");
  EXPECT_EQ(lerDecimalXml(plat::xml::Node(), "pICMS", 2), "");
}

// The length picks the format: 11 characters for a CPF, 14 for a CNPJ, and 12 come back
// unformatted. For each kind, one bad row alters the last check digit and another the one before
// it (81 to 82 and 91, 25 to 26 and 35). All zeros pass, because a weighted sum of zero yields
// zero check digits. Punctuation is refused, while letters in a CNPJ are accepted in either case.
TEST(FuncoesGerais, CpfCnpj) {
  EXPECT_EQ(formatarCnpj("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(formatarCpf("52998224725"), "529.982.247-25");
  EXPECT_EQ(formatarCpfCnpj("52998224725"), "529.982.247-25");
  EXPECT_EQ(formatarCpfCnpj("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(formatarCpfCnpj("112223330001"), "112223330001");

  struct {
    const char* texto;
    bool valido;
  } casos[] = {
      {"11222333000181", true},      {"11222333000182", false}, {"11222333000191", false}, {"00000000000000", true},
      {"52998224725", true},         {"52998224726", false},    {"52998224735", false},    {"00000000000", true},
      {"5299822472a", false},        {"-0000000001", false},    {"1122233300018", false},  {"", false},
      {"11.222.333/0001-81", false}, {"12ABC34501DE35", true},  {"12abc34501de35", true},  {"64829089i04261", false},
      {"1122233300018X", false},
  };
  for (const auto& c : casos) EXPECT_EQ(validarCpfCnpj(c.texto), c.valido) << c.texto;
  // A CNPJ's check characters that are not digits read as 0.
  EXPECT_TRUE(validarCnpj("1122233300010X") == validarCnpj("11222333000100"));
}

// The type ends at the first character that is not a letter, which stays with it, and the name
// stops at the comma. A name of 40 characters is accepted and one of 41 is refused, which also
// leaves the type empty.
TEST(FuncoesGerais, SepararTipoLogradouro) {
  struct {
    const char* endereco;
    bool resultado;
    const char* aparado;
    const char* tipo;
    const char* nome;
  } casos[] = {
      {"  RUA DAS FLORES, 100  ", true, "RUA DAS FLORES, 100", "RUA ", "DAS FLORES"},
      {"AV. PAULISTA,1000", true, "AV. PAULISTA,1000", "AV.", " PAULISTA"},
      {"ALAMEDASANTOS 12", true, "ALAMEDASANTOS 12", "", "ALAMEDASANTOS 12"},
      {"TRAVESSA B", true, "TRAVESSA B", "TRAVESSA ", "B"},     // blank at the ninth character
      {"TRAVESSAA B", true, "TRAVESSAA B", "", "TRAVESSAA B"},  // at the tenth: no type
      {"ÁREA RURAL", true, "ÁREA RURAL", "Á", "REA RURAL"},     // accented: not a letter
      {"RUA 1234567890123456789012345678901234567890", true, "RUA 1234567890123456789012345678901234567890", "RUA ",
       "1234567890123456789012345678901234567890"},
      {"RUA 12345678901234567890123456789012345678901", false, "RUA 12345678901234567890123456789012345678901", "", ""},
  };
  for (const auto& c : casos) {
    // The outputs start as "x" to prove that the function overwrites them, even with an empty
    // type. The address is passed as a variable because it is trimmed in place.
    std::string endereco = c.endereco, tipo = "x", nome = "x";
    EXPECT_EQ(separarTipoLogradouro(endereco, tipo, nome), c.resultado) << c.endereco;
    EXPECT_EQ(endereco, c.aparado);
    EXPECT_EQ(tipo, c.tipo) << c.endereco;
    // The name is compared only on success; its content after a refusal is not part of what is
    // tested.
    if (c.resultado) {
      EXPECT_EQ(nome, c.nome) << c.endereco;
    }
  }
}

// The drive is not counted as a level, and a final backslash makes no difference. Cutting keeps
// the backslash after what remains, except that cutting 0 levels removes it, and cutting past the
// drive gives an empty text.
TEST(FuncoesGerais, PathLevels) {
  EXPECT_EQ(contarNiveisCaminho("C:\\A\\B\\"), "2");
  EXPECT_EQ(contarNiveisCaminho("C:\\A\\B"), "2");
  EXPECT_EQ(contarNiveisCaminho(""), "0");
  EXPECT_EQ(cortarNiveisCaminho("C:\\A\\B\\", 1), "C:\\A\\");
  EXPECT_EQ(cortarNiveisCaminho("C:\\A\\B", 1), "C:\\A\\");
  EXPECT_EQ(cortarNiveisCaminho("C:\\A\\B", 2), "C:\\");
  EXPECT_EQ(cortarNiveisCaminho("C:\\A\\B", 3), "");
  EXPECT_EQ(cortarNiveisCaminho("C:\\A\\B\\", 0), "C:\\A\\B");
  EXPECT_EQ(cortarNiveisCaminho("C:\\A B \\C", 1), "C:\\A B \\");
}

TEST(FuncoesGerais, CodePages) {
  // The result is still UTF-8: outer whitespace goes, the accents stay, and the emoji, which the
  // ANSI page lacks, becomes a question mark.
  EXPECT_EQ(converterUtf8ParaAnsi("\t ação 😀\r\n"), "ação ?");
  const std::string texto = "ação", vazio;
  // In code page 1252 each accented letter is a single byte, E7 and E3, instead of two in UTF-8.
  EXPECT_EQ(converterParaCodePage(1252, &texto), "a\xE7\xE3o");
  EXPECT_EQ(converterParaCodePage(65001, &texto), "ação");
  EXPECT_EQ(converterParaCodePage(65001, &vazio), "");
  // A null text or an unsupported page gives no value, which differs from the empty string that an
  // empty text gives.
  EXPECT_EQ(converterParaCodePage(1252, nullptr), std::nullopt);
  EXPECT_EQ(converterParaCodePage(866, &texto), std::nullopt);
}

class FuncoesGeraisAfinidade : public ::testing::Test {
 protected:
  // Saved before a test narrows the mask; TearDown puts it back and sets the pretended processor
  // count to 0, which means the real one.
  void SetUp() override { original_ = plat::affinity::threadMask(); }
  void TearDown() override {
    plat::affinity::setProcessMask(original_);
    plat::affinity::setProcessorCount(0);
  }
  uint64_t original_ = 0;
};

TEST_F(FuncoesGeraisAfinidade, LowestUsableProcessors) {
  // Counted among the processors this test was started on (under
  // `taskset -c 13,14` the lowest is 13), and those the count pretends
  // beyond them do not exist: the kernel drops them.
  struct {
    int processadores;  // 0: those this test was started on
    // One processor is set aside, and a second when there are more than 8: 8 gives 7, 9 also gives
    // 7 and 16 gives 14. The -1 marks the row whose value depends on the machine and is computed
    // below.
    int uteis;
  } casos[] = {{1, 0}, {3, 2}, {4, 3}, {8, 7}, {9, 7}, {16, 14}, {0, -1}};
  for (const auto& c : casos) {
    // Each round starts from the full mask, since the adjustment in the previous round may have
    // narrowed it.
    plat::affinity::setProcessMask(original_);
    plat::affinity::setProcessorCount(c.processadores);
    const int n = plat::affinity::processorCount();
    const int uteis = c.uteis >= 0 ? c.uteis : n - 1 - (n > 8 ? 1 : 0);
    EXPECT_EQ(contarProcessadoresUteis(), uteis) << c.processadores;
    ajustarAfinidade();
    uint64_t esperado = 0;
    // With fewer than 3 usable processors the mask must stay untouched, so 3 processors change
    // nothing while 4 select the lowest three.
    if (uteis >= 3) {
      const auto permitidos = plat::affinity::startProcessors();
      // A processor numbered 64 or more has no bit in the 64-bit mask, and shifting that far would
      // be undefined, so it is passed over.
      for (int i = 0; i < uteis; ++i)
        if (permitidos[static_cast<std::size_t>(i)] < 64) esperado |= uint64_t{1} << permitidos[static_cast<std::size_t>(i)];
      esperado &= original_;
    }
    // When none of the expected processors exists in the original mask, the adjustment is expected
    // to leave that mask in place.
    EXPECT_EQ(plat::affinity::threadMask(), esperado != 0 ? esperado : original_) << c.processadores;
  }
}

// Deleting must remove links themselves and never what they point to, so a file outside the
// deleted folder serves as the witness.
TEST(FuncoesGeraisArquivos, ExcluirPeloShellNeverLeavesTheFolder) {
  const vorn_test::TempDir tmp("vorn-excluir");
  const fs::path dir = tmp.path();
  fs::create_directories(dir / "apagar" / "sub");
  fs::create_directories(dir / "fora");
  std::ofstream(dir / "fora" / "manter.txt") << "x";
  std::ofstream(dir / "apagar" / "sub" / "a.txt") << "x";
  // This link lies inside the folder to be deleted; a recursive deletion that followed it would
  // empty "fora".
  fs::create_directory_symlink(dir / "fora", dir / "apagar" / "link");
  fs::create_directory_symlink(dir / "fora", dir / "link2");
  std::ofstream(dir / "arquivo.txt") << "x";

  excluirPeloShell((dir / "apagar").string());
  // The final slash matters: path resolution would then follow the link to its target, yet only
  // the link may go.
  excluirPeloShell((dir / "link2").string() + "/");
  excluirPeloShell((dir / "arquivo.txt").string());
  // A path that does not exist must pass without an exception, which would fail the test.
  excluirPeloShell((dir / "naoexiste").string());
  EXPECT_FALSE(fs::exists(dir / "apagar"));
  // Asks about the link itself; a plain exists would follow it and answer for the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link2")));
  EXPECT_FALSE(fs::exists(dir / "arquivo.txt"));
  EXPECT_TRUE(fs::exists(dir / "fora" / "manter.txt"));
}

}  // namespace
