// The closing comparison's driver, its report files and the comparison of
// one key line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/base/Cp1252.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/RelatorioFechamento.h"

namespace fs = std::filesystem;

namespace {

// The three parts of a key line: the key up to "#", a description, and the payroll amount between
// "<" and ">" in Brazilian format.
const std::string kLinhaRetido = "INSSRetido_1082#Contribuição DPQW=<1.234,56>";

TRelatorioFechamento comLinhas(std::vector<std::string> linhas) {
  TRelatorioFechamento r(57, -1, "", "");
  r.linhas = std::move(linhas);
  return r;
}

// The line is replaced where it stands. The payroll field is 15 characters here and gets 5 spaces
// after it, the e-Social field is 19 and gets 6, and the difference ends the line.
TEST(ConferirLinha, RewritesTheKeyLineWithTheThreeFields) {
  TRelatorioFechamento r = comLinhas({kLinhaRetido});
  EXPECT_TRUE(r.conferirLinha(0, 1234.56));
  EXPECT_EQ(r.linhas[0], "INSSRetido_1082#Contribuição" + std::string(5, ' ') + "DPQW=<1.234,56>" +
                             std::string(5, ' ') + "e-Social=<1.234,56>" + std::string(6, ' ') + "Diferença=<0,00>");
  // Starts from a fresh line because the first call has rewritten the old one. The difference is
  // payroll less e-Social: 1234.56 - 1234.55 = 0,01.
  r = comLinhas({kLinhaRetido});
  EXPECT_FALSE(r.conferirLinha(0, 1234.55));
  EXPECT_TRUE(r.linhas[0].ends_with("  Diferença=<0,01>"));
}

// Amounts 0.009 apart close in both directions, and a whole cent does not. The limit has to lie
// below 0.01, because 1234.56 - 1234.55 is not exact in binary and can come out slightly under a
// cent.
TEST(ConferirLinha, ClosesUpToNinetyNineTenThousandths) {
  struct Caso {
    double esocial;
    bool fecha;
  } casos[] = {{1234.56 - 0.009, true}, {1234.56 + 0.009, true}, {1234.55, false}, {1234.57, false}};
  for (const Caso& c : casos) {
    TRelatorioFechamento r = comLinhas({kLinhaRetido});
    EXPECT_EQ(r.conferirLinha(0, c.esocial), c.fecha) << c.esocial;
  }
}

// One line lacks the "DPQW=" mark and the other the brackets around the amount. The text is kept
// whole with a note added, and the answer is false although the amounts would match.
TEST(ConferirLinha, ALineWithoutPayrollAmountIsNotedAndDoesNotClose) {
  for (std::string linha : {"INSSRetido_1082#Contribuição <1.234,56>", "INSSRetido_1082#Contribuição DPQW=1.234,56"}) {
    TRelatorioFechamento r = comLinhas({linha});
    EXPECT_FALSE(r.conferirLinha(0, 1234.56));
    EXPECT_EQ(r.linhas[0], linha + " ===> Não foi possível executar a conferência.");
  }
}

// The old report cut every field to its width, so a large difference lost
// its ">" and digits and read as another number; amounts are now whole.
TEST(ConferirLinha, ChangedEdgeCaseALongAmountIsWrittenWholeNotCut) {
  // The payroll side is zero, so the difference is negative: 0 - 1.000.000 = -1.000.000,00.
  TRelatorioFechamento r = comLinhas({"INSSRetido_1082#Contribuição DPQW=<0,00>"});
  EXPECT_FALSE(r.conferirLinha(0, 1000000.00));
  EXPECT_TRUE(r.linhas[0].ends_with("  Diferença=<-1.000.000,00>")) << r.linhas[0];
  EXPECT_NE(r.linhas[0].find("e-Social=<1.000.000,00>"), std::string::npos);
}

// The second call has to find the payroll amount in a line that already holds all three fields,
// and must not add the fields again.
TEST(ConferirLinha, ASecondComparisonWithTheSameAmountsChangesNothing) {
  TRelatorioFechamento r = comLinhas({kLinhaRetido});
  r.conferirLinha(0, 1200.00);
  std::string primeira = r.linhas[0];
  EXPECT_FALSE(r.conferirLinha(0, 1200.00));
  EXPECT_EQ(r.linhas[0], primeira);
}

// Each call cuts the element it returns out of the text, so repeated calls walk through a list.
TEST(ExtrairTag, ConsumesTheFirstElementAndStopsAtAnEmptyOne) {
  std::string texto = "<a><v>1</v><v>2</v><v></v><v>4</v></a>";
  EXPECT_EQ(extrairTag(texto, "<v>", "</v>"), "1");
  EXPECT_EQ(extrairTag(texto, "<v>", "</v>"), "2");
  // The empty element is cut out as well, but its result looks the same as nothing found. A loop
  // that ends on an empty result would therefore never reach the 4.
  EXPECT_EQ(extrairTag(texto, "<v>", "</v>"), "");
  EXPECT_EQ(texto, "<a><v>4</v></a>");
  // A closing tag ahead of the opening one is no match, and the text stays as it was.
  std::string invertido = "</x><x>1";
  EXPECT_EQ(extrairTag(invertido, "<x>", "</x>"), "");
  EXPECT_EQ(invertido, "</x><x>1");
  // The opening mark may be just the start of a tag; the result then begins with the rest of that
  // tag, here the value of the Id.
  std::string inicio = "<evtFGTS Id=\"ID1\"><n>1</n></evtFGTS>";
  EXPECT_EQ(extrairTag(inicio, "<evtFGTS Id=", "</evtFGTS>"), "\"ID1\"><n>1</n>");
  EXPECT_EQ(inicio, "");
}

// Drive C: is the test's folder; reports lie in C:\E\.
class Fechamento : public ::testing::Test {
 protected:
  Fechamento() {
    // The mapper is global, so the C: path passed by gerar leads into the temporary folder.
    plat::PathMapper mapa;
    mapa.mapDrive('C', pasta_.path());
    plat::PathMapper::setGlobal(mapa);
    fs::create_directory(pasta_.path() / "E");
  }
  // Gives back the write permission that saving a report takes away, while the folder still
  // exists: pasta_ is destroyed after this body. The empty mapper keeps the drive from leaking
  // into later tests.
  ~Fechamento() override {
    for (const auto& e : fs::directory_iterator(pasta_.path() / "E"))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    plat::PathMapper::setGlobal(plat::PathMapper());
  }

  fs::path arquivo(const std::string& nome) const { return pasta_.path() / "E" / nome; }
  // Writes what a report holds on disk, Windows-1252 text with CR LF; binary mode keeps the bytes
  // as they are.
  void escrever(const std::string& nome, const std::vector<std::string>& linhas) const {
    std::string bytes;
    for (const std::string& l : linhas) bytes += plat::cp1252::fromUtf8(l) + "\r\n";
    std::ofstream(arquivo(nome), std::ios::binary) << bytes;
  }
  std::vector<std::string> ler(const std::string& nome) const {
    std::string texto = plat::cp1252::toUtf8(vorn_test::readText(arquivo(nome)));
    std::vector<std::string> linhas;
    std::size_t p = 0;
    // Stops at the last CR LF with p just behind it, so any text left over fails the check below.
    for (std::size_t q; (q = texto.find("\r\n", p)) != std::string::npos; p = q + 2)
      linhas.push_back(texto.substr(p, q - p));
    EXPECT_EQ(p, texto.size()) << "every line ends with CR LF";
    return linhas;
  }
  bool somenteLeitura(const std::string& nome) const {
    struct stat st {};
    // Read-only means no write bit for owner, group or others. A missing file answers false, so a
    // true also proves that the file exists.
    return ::stat(arquivo(nome).c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
  }
  bool gerar(const char* evento, const std::string& totalizador, const std::string& cabecalho = "") {
    return gerarRelatoriosFechamento(57, getIndiceEventoEsocial(evento), totalizador, "C:\\E\\", cabecalho);
  }

  vorn_test::TempDir pasta_{"fechamento"};
};

const std::string kS5001 =
    "<evtBasesTrab Id=\"ID1\"><infoCpCalc><tpCR>108201</tpCR><vrCpSeg>312.50</vrCpSeg></infoCpCalc></evtBasesTrab>";

// The amount has no key row to meet, so the answer is false and the code is listed under a
// heading. A missing FGTS report is left missing.
TEST_F(Fechamento, AMissingINSSReportIsCreatedListedAndLeftReadOnly) {
  EXPECT_FALSE(gerar("S-1200", kS5001));
  EXPECT_EQ(ler("FechamentoINSS_57.Txt"),
            (std::vector<std::string>{"<*>",
                                      "<*>VALORES DE INSS RETIDOS GERADOS PELO e-Social, MAS NÃO ENCONTRADOS NA "
                                      "GERAÇÃO DO DPQW.",
                                      "<*>Código:108201       <312,50>"}));
  EXPECT_TRUE(somenteLeitura("FechamentoINSS_57.Txt"));
  EXPECT_FALSE(fs::exists(arquivo("FechamentoFGTS_57.Txt")));
}

// The report's 312,50 equals the amount in the totals, so the answer is true with no FGTS report
// in the folder.
TEST_F(Fechamento, WithoutFGTSReportTheAnswerRestsOnINSSAndIRRF) {
  escrever("FechamentoINSS_57.Txt", {"INSSRetido_108201#Contribuição DPQW=<312,50>"});
  EXPECT_TRUE(gerar("S-1200", kS5001));
  EXPECT_FALSE(fs::exists(arquivo("FechamentoFGTS_57.Txt")));
  // A report saved read-only by an earlier run is written again.
  EXPECT_TRUE(somenteLeitura("FechamentoINSS_57.Txt"));
  // Runs again on the file just saved. With no totals the e-Social side is zero, and the
  // difference is the full 312,50.
  EXPECT_FALSE(gerar("S-1200", ""));
  EXPECT_TRUE(ler("FechamentoINSS_57.Txt")[0].ends_with("Diferença=<312,50>"));
}

TEST_F(Fechamento, AnExistingReportIsFoundWithoutRegardToCase) {
  escrever("fechamentoinss_57.txt", {"INSSRetido_108201#Contribuição DPQW=<312,50>"});
  EXPECT_TRUE(gerar("S-2299", kS5001));
  // On a file system that tells case apart, a second file would appear here if the search took the
  // name literally.
  EXPECT_FALSE(fs::exists(arquivo("FechamentoINSS_57.Txt")));
  EXPECT_TRUE(ler("fechamentoinss_57.txt")[0].ends_with("Diferença=<0,00>"));
}

TEST_F(Fechamento, TheHeaderBlockGoesOnTopOfTheFirstReportSavedOnly) {
  escrever("FechamentoINSS_57.Txt", {"INSSRetido_108201#Contribuição DPQW=<312,50>"});
  escrever("FechamentoFGTS_57.Txt", {"Linha sem chave"});
  EXPECT_TRUE(gerar("S-1200", kS5001, "202 - Sucesso\r\nOcorrência 1"));
  std::vector<std::string> inss = ler("FechamentoINSS_57.Txt");
  // Six lines of header and one of report: a rule, the two lines of the text split at CR LF, a
  // blank, a second rule and another blank.
  ASSERT_EQ(inss.size(), 7u);
  EXPECT_EQ(inss[0], std::string(84, '='));
  EXPECT_EQ(inss[1], "202 - Sucesso");
  EXPECT_EQ(inss[2], "Ocorrência 1");
  EXPECT_EQ(inss[3], "");
  EXPECT_EQ(inss[4], std::string(84, '='));
  EXPECT_EQ(inss[5], "");
  EXPECT_TRUE(inss[6].starts_with("INSSRetido_108201#Contribuição       DPQW=<312,50>")) << inss[6];
  // The FGTS report is saved too, as its read-only state shows, but the header was used up by the
  // INSS report. A line without a key passes through unchanged.
  EXPECT_EQ(ler("FechamentoFGTS_57.Txt"), std::vector<std::string>{"Linha sem chave"});
  EXPECT_TRUE(somenteLeitura("FechamentoFGTS_57.Txt"));
}

// S-1210 works on the IRRF report. No key line means nothing to compare, so it closes.
TEST_F(Fechamento, AnEmptyHeaderWritesNoBlock) {
  escrever("FechamentoIRRF_57.Txt", {"texto"});
  EXPECT_TRUE(gerar("S-1210", ""));
  EXPECT_EQ(ler("FechamentoIRRF_57.Txt"), std::vector<std::string>{"texto"});
}

// An event without reports answers true and writes nothing, even with totals and a header at hand;
// an index of -1 does the same.
TEST_F(Fechamento, AnotherEventTouchesNoFileAndCloses) {
  EXPECT_TRUE(gerar("S-1010", kS5001, "cabeçalho"));
  EXPECT_TRUE(gerarRelatoriosFechamento(57, -1, kS5001, "C:\\E\\", ""));
  EXPECT_TRUE(fs::is_empty(pasta_.path() / "E"));
}

TEST_F(Fechamento, TheClosingWritesTheDCTFWebLineLast) {
  // Two old total lines, one of them not at the end, show that they are removed wherever they
  // stand before the new one is added.
  escrever("FechamentoTotalIRRF_57.Txt", {"<TDCTFWEB>1.00", "texto", "<TDCTFWEB>2.00"});
  std::string totalizador =
      "<evtCS Id=\"A\"><infoCS><vrCpSeg>12000.000</vrCpSeg></infoCS></evtCS>"
      "<evtIrrf Id=\"B\"><infoCRMen><CRMen>056107</CRMen><vrCRMen>345.678</vrCRMen></infoCRMen></evtIrrf>";
  // False because neither report has a row for these amounts. They still count: 12000.000 from
  // INSS and 345.678 from IRRF give 12345.678, written as 12345.68 with a point and no thousands
  // mark.
  EXPECT_FALSE(gerar("S-1299", totalizador));
  std::vector<std::string> irrf = ler("FechamentoTotalIRRF_57.Txt");
  EXPECT_EQ(irrf.back(), "<TDCTFWEB>12345.68");
  EXPECT_EQ(std::count_if(irrf.begin(), irrf.end(), [](auto& l) { return l.find("<TDCTFWEB>") != std::string::npos; }),
            1);
  EXPECT_TRUE(somenteLeitura("FechamentoTotalINSS_57.Txt"));
  EXPECT_TRUE(somenteLeitura("FechamentoTotalIRRF_57.Txt"));
  EXPECT_FALSE(fs::exists(arquivo("FechamentoTotFGTS_57.Txt")));
}

TEST_F(Fechamento, ATableLimitLeavesTheReportInHandUnsaved) {
  std::string totalizador;
  // The codes all differ, so none are added together and the table fills up.
  for (int i = 0; i < 20; ++i)
    totalizador += "<infoCpCalc><tpCR>" + std::to_string(1000 + i) + "</tpCR><vrCpSeg>1</vrCpSeg></infoCpCalc>";
  escrever("FechamentoINSS_57.Txt", {"texto"});
  try {
    gerar("S-1200", totalizador, "cabeçalho");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Excedeu a capacidade máxima de Códigos de Receita.(Total)");
  }
  // The error comes before the save: the old text has no header on top, and the file can still be
  // written.
  EXPECT_EQ(ler("FechamentoINSS_57.Txt"), std::vector<std::string>{"texto"});
  EXPECT_FALSE(somenteLeitura("FechamentoINSS_57.Txt"));
}

}  // namespace
