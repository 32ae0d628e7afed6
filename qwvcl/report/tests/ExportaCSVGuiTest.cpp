// CSV export of text-mode pages: the numeric field rule and the
// semicolon-separated text file.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/TStringGrid.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/LeituraXlsx.h"
#include "qwvcl/report/ui/ExpEx.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"
#include "qwvcl/report/ui/MedidoresQt.h"
#include "tests/GuiTestSupport.h"

using apoioteste::erroDe;
using apoioteste::PastaAtual;
using apoioteste::RelatorioTexto;
using leituraxlsx::atributo;
using leituraxlsx::celula;

namespace {

// A line with each text at its 1-based column.
std::string linha(const std::vector<std::pair<int, std::string>>& textos) {
  // resize() pads with blanks up to the column but also cuts a longer line, so the texts must come
  // in column order without overlapping. With "Ana" at 1 and "10,00" at 16, three characters grow
  // to 15 and the amount starts at the 16th. Columns below 1 are not allowed, as the subtraction
  // would wrap to a huge size.
  std::string l;
  for (const auto& [coluna, texto] : textos) {
    l.resize(static_cast<std::size_t>(coluna) - 1, ' ');
    l += texto;
  }
  return l;
}

}  // namespace

TEST(ExportaCSV, NumericFieldRule) {
  // A trailing C or minus makes the amount negative and a trailing D leaves it positive, with
  // blanks taking the place of the mark. The thousands point is dropped: "1.234,56" becomes
  // "1234,56". Fields that fail the rule, such as a date, the code 000123 or an amount with two
  // points, must come back unchanged.
  const struct {
    std::string campo;
    bool numerico;
    std::string escrito;
  } casos[] = {
      {"1.234,56C", true, "-1234,56  "},   {"150,00D", true, "150,00 "},
      {" 12,5-", true, "-12,5 "},          {"1.234,56", true, "1234,56"},
      {"  7,00  ", true, "  7,00  "},      {"1.234.567,89", false, "1.234.567,89"},
      {"12/05/2020", false, "12/05/2020"}, {"000123", false, "000123"},
      {"1,5DD", false, "1,5DD"},           {"1,5CD", true, "1,5- "},
      {"Conta 1,5", false, "Conta 1,5"},   {"", false, ""},
  };
  for (const auto& c : casos) {
    // The function rewrites its argument, so it works on a copy and the table entry stays whole
    // for the failure message.
    std::string f = c.campo;
    EXPECT_EQ(QWReport::campoNumericoCSV(f), c.numerico) << c.campo;
    EXPECT_EQ(f, c.escrito) << c.campo;
  }
}

class ExportaCSVGui : public ::testing::Test {
 protected:
  PastaAtual pasta;
};

TEST_F(ExportaCSVGui, ColumnsSharedByThreeLinesSplitTheFields) {
  // The fields start at columns 1, 12 and 25, so the first two are 11 and 13 characters wide. In
  // the first line the amount at column 16 therefore keeps four blanks in front and four behind.
  RelatorioTexto r({{
      linha({{1, "Ana"}, {16, "10,00"}, {25, "Sim"}}),
      linha({{1, "Bia"}, {16, "20,00"}, {25, "N|o"}}),
      linha({{1, "Caio"}, {16, "30,00"}, {25, "Sim;"}}),
      // A wider amount moves its column's start to the blank before it.
      linha({{1, "Davi"}, {12, "1.234,56C"}, {25, "Sim"}}),
      "",
      linha({{1, "Total"}, {14, "1.234,56C"}}),
  }});
  // A semicolon or bar inside the text turns into a blank, which leaves the semicolon free to
  // separate fields. On the "Davi" line the amount fills its field from the first character, so
  // the minus goes behind it, in the place of the C.
  EXPECT_EQ(r.exporta(pasta, "r.csv"), "Ana        ;    10,00    ;Sim\r\n"
                                       "Bia        ;    20,00    ;N o\r\n"
                                       "Caio       ;    30,00    ;Sim \r\n"
                                       "Davi       ;1234,56-    ;Sim\r\n"
                                       "\r\n"
                                       // The sign takes a blank in front of the amount.
                                       "Total      ; -1234,56 \r\n");
}

TEST_F(ExportaCSVGui, LinesWithoutSharedStartsAreOneFieldEach) {
  // On the first page no start after column 1 is shared by three lines, so each line stays whole.
  // The numeric rule still applies to the last one, because the entire line is an amount. On the
  // second page, columns 1 and 5 repeat three times and split the lines after four characters.
  RelatorioTexto r({{"um dois", "tres  quatro", "cinco seis sete", "1.234,56C"},
                    {linha({{1, "a"}, {5, "bb"}}), linha({{1, "c"}, {5, "dd"}}), linha({{1, "e"}, {5, "ff"}})}});
  EXPECT_EQ(r.exporta(pasta, "r.CSV"), "um dois\r\ntres  quatro\r\ncinco seis sete\r\n-1234,56  \r\n"
                                       // Each page finds its own columns.
                                       "a   ;bb\r\nc   ;dd\r\ne   ;ff\r\n");
  // Pages count from 1 and both ends are included, so 2 to 2 writes the second page alone.
  r.rep->gravacao.PrimeiraPaginaSalvar = 2;
  r.rep->gravacao.UltimaPaginaSalvar = 2;
  EXPECT_EQ(r.exporta(pasta, "r.csv"), "a   ;bb\r\nc   ;dd\r\ne   ;ff\r\n");
}

// ---- the spreadsheet way ----------------------------------------------------

namespace {

// The text of a shared-string cell of the workbook.
std::string textoDe(const std::string& arquivo, const std::string& c) {
  // The <v> of a string cell is a 0-based index into the shared strings, so index 0 needs one <si>
  // found and index n needs n + 1. The cell given must have a <v>. The search for "<t" leaves the
  // tag open because it may carry attributes, such as the one that preserves blanks.
  const std::string textos = leituraxlsx::membro(arquivo, "xl/sharedStrings.xml");
  const std::size_t v = c.find("<v>");
  int n = std::stoi(c.substr(v + 3));
  std::size_t i = 0;
  while (n-- >= 0) i = textos.find("<si>", i + 1);
  const std::size_t inicio = textos.find('>', textos.find("<t", i)) + 1;
  return textos.substr(inicio, textos.find("</t>", inicio) - inicio);
}

// The attribute of the cell's style in styles.xml.
std::string estilo(const std::string& arquivo, const std::string& c, const std::string& nome) {
  // The cell's "s" attribute is an index into the formats of styles.xml, and the wanted attribute
  // is read from the format found there.
  const std::string estilos = leituraxlsx::membro(arquivo, "xl/styles.xml");
  return atributo(leituraxlsx::formatoCelula(estilos, std::stoi(atributo(c, "s"))), nome);
}

// The horizontal alignment is looked for in the whole text of the format, as it is not an
// attribute of the format's own tag. A format without one gives an empty text. The 12 is the
// length of horizontal=" with its quote.
std::string alinhamento(const std::string& arquivo, const std::string& c) {
  const std::string estilos = leituraxlsx::membro(arquivo, "xl/styles.xml");
  const std::string xf = leituraxlsx::formatoCelula(estilos, std::stoi(atributo(c, "s")));
  const std::size_t a = xf.find("horizontal=\"");
  return a == std::string::npos ? "" : xf.substr(a + 12, xf.find('"', a + 12) - a - 12);
}

}  // namespace

class PlanilhaCSVGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saved marks go to this folder and the workbooks to its tmp subfolder, so a test can ask
    // whether tmp is empty without meeting the marks file.
    vg.DiretorioPrincipal = dados.pathWithSlash();
    temporaria = dados / "tmp";
    std::filesystem::create_directory(temporaria);
    setenv("TMPDIR", temporaria.c_str(), 1);
    plat::ui::setOpenDocumentHandler([this](const std::string& p) { abertos.push_back(p); });
  }
  void TearDown() override {
    // The handler from SetUp points to this fixture, so the handlers are installed again before it
    // goes away.
    qwvcl::ui::installReportHandlers();
    unsetenv("TMPDIR");
  }

  // Exports the report in the spreadsheet way; the dialog, when it shows,
  // marks the columns and confirms. Answers the CSV file's bytes.
  std::string exporta(RelatorioTexto& r, const std::vector<int>& colunas) {
    // The answer is queued before the export, which waits on the modal dialog. A test that expects
    // no dialog calls r.exporta() itself, since this hook would have nothing to answer.
    vorn::gui::onNextModal([colunas, this](QWidget* w) {
      auto* d = dynamic_cast<TRExpEx1*>(w);
      ASSERT_NE(d, nullptr);
      dialogos.push_back(d->windowTitle().toStdString());
      // A grid column holds one character, so the first three columns of row 1 together give the
      // start of the first line.
      grade = d->SG1->Cells(0, 1) + d->SG1->Cells(1, 1) + d->SG1->Cells(2, 1);
      for (int c : colunas) {
        d->SG1->SetCol(c);
        d->SG1DblClick();
      }
      d->BitBtn1->click();
    });
    // This option sends the export to the workbook and stays set on the report for later exports.
    // The CSV file then comes back empty, which is what the tests compare with.
    r.rep->opcoes.diretoPlanilha = true;
    return r.exporta(pasta, "r.csv");
  }

  PastaAtual pasta;
  vorn_test::TempDir dados;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::string temporaria;
  std::vector<std::string> abertos, dialogos;
  std::string grade;
};

TEST_F(PlanilhaCSVGui, LinesSplitAtTheMarksIntoCells) {
  // Marks count from 0, so mark 9 is text column 10, the blank before the date. Marks 9, 20 and 31
  // cut the first line into columns 1 to 9, 10 to 20, 21 to 31 and the rest, which gives A1 its
  // nine characters. In the second line mark 9 falls on the "o" of Souza, so the line is not split
  // and goes whole into A2.
  RelatorioTexto r({{
      linha({{1, "Ana"}, {11, "12/05/2020"}, {23, "1.234,56C"}, {33, "000123"}}),
      "Beatriz Souza Lima",  // a letter under the first mark
      "",
      linha({{1, "Caio"}, {11, "x;y|z"}}),
      linha({{33, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}),
  }});
  r.rep->SetTitulo("Balancete");
  // Marks at the blanks before the date, the amount and the code.
  ASSERT_EQ(exporta(r, {9, 20, 31}), "");
  EXPECT_EQ(dialogos, std::vector<std::string>{"Relat\u00f3rios - Exporta\u00e7\u00e3o Excel - "
                                               "Defini\u00e7\u00e3o das Quebras de Colunas - Balancete"});
  EXPECT_EQ(grade, "Ana");
  const std::string arquivo = temporaria + "/Balancete.xlsx";
  ASSERT_EQ(abertos, std::vector<std::string>{arquivo});
  // The report's options carry the path and the opened flag back to the caller.
  EXPECT_EQ(r.rep->opcoes.arquivoPlanilha, arquivo);
  EXPECT_TRUE(r.rep->opcoes.planilhaAberta);

  const std::string folha = leituraxlsx::membro(arquivo, "xl/worksheets/sheet1.xml");
  const struct {
    const char* ref;
    std::string texto;  // empty: a number
    const char* alinhado;
  } casos[] = {
      {"A1", "Ana      ", "left"}, {"B1", " 12/05/2020", "left"},  // a date keeps a blank in front
      {"C1", "", "right"},         {"D1", "000123", "right"},     {"A2", " Beatriz Souza Lima", "left"},
      {"A4", "Caio     ", "left"}, {"B4", "x y z", "left"},       {"D5", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "left"},
  };
  for (const auto& c : casos) {
    const std::string e = celula(folha, c.ref);
    ASSERT_FALSE(e.empty()) << c.ref;
    // Only C1 has an empty text here: it must be a number cell, and its value is checked after the
    // loop.
    if (c.texto.empty()) {
      EXPECT_EQ(atributo(e, "t"), "") << c.ref;
    } else {
      EXPECT_EQ(atributo(e, "t"), "s") << c.ref;
      EXPECT_EQ(textoDe(arquivo, e), c.texto) << c.ref;
    }
    EXPECT_EQ(alinhamento(arquivo, e), c.alinhado) << c.ref;
  }
  EXPECT_NE(celula(folha, "C1").find("<v>-1234.56</v>"), std::string::npos) << celula(folha, "C1");
  // The empty line takes its row and writes nothing.
  EXPECT_EQ(folha.find("<c r=\"A3\""), std::string::npos);
  // The line with a letter under the mark must not spill into a second cell.
  EXPECT_EQ(folha.find("<c r=\"B2\""), std::string::npos);
  // A text of 26 characters or more is in the text format.
  const std::string estilos = leituraxlsx::membro(arquivo, "xl/styles.xml");
  // The 26 letters are the shortest text that gets this format. The shorter text in A1 keeps
  // format 0, the built-in General.
  const std::string formatoTexto = estilo(arquivo, celula(folha, "D5"), "numFmtId");
  EXPECT_NE(estilos.find("numFmtId=\"" + formatoTexto + "\" formatCode=\"@\""), std::string::npos);
  EXPECT_EQ(estilo(arquivo, celula(folha, "A1"), "numFmtId"), "0");
  EXPECT_NE(estilos.find("formatCode=\"#,##0.00;-#,##0.00\""), std::string::npos);
  EXPECT_NE(estilos.find("<sz val=\"8\"/>"), std::string::npos);
  EXPECT_NE(estilos.find("<name val=\"Courier New\"/>"), std::string::npos);
  EXPECT_EQ(estilos.find("Arial"), std::string::npos);
  // Columns as wide as their longest field.
  EXPECT_NE(folha.find("<col min=\"2\" max=\"2\" width=\"10"), std::string::npos) << folha;
  // The closing quote is left out of the search so that a width with decimals still matches.
  EXPECT_NE(folha.find("<col min=\"4\" max=\"4\" width=\"26"), std::string::npos) << folha;
  EXPECT_NE(leituraxlsx::membro(arquivo, "docProps/core.xml").find("Relat\u00f3rios QW: Balancete"), std::string::npos);
  // The marks are kept under the report's title.
  EXPECT_EQ(vorn_test::readText(dados / "_QBEXCEL.QD").substr(0, 20), "Balancete;9;20;31;-1");
}

TEST_F(PlanilhaCSVGui, ExportKeyNamesTheMarksAndARangeAfterPageOneHasNone) {
  RelatorioTexto r({{linha({{1, "a"}, {5, "b"}})}, {"Linha um;", "1.234,56C"}});
  r.rep->SetTitulo("Balancete");
  // The key takes the place of the title in the marks file only; the workbook is still named after
  // the title.
  r.rep->gravacao.ChaveExportacao = "BAL01";
  ASSERT_EQ(exporta(r, {3}), "");
  EXPECT_EQ(vorn_test::readText(dados / "_QBEXCEL.QD").substr(0, 9), "BAL01;3;-");

  // Marks belong to an export that includes page 1. From page 2 on the dialog is skipped, and the
  // mark just saved for BAL01 is not applied either, so lines go whole into column A.
  r.rep->gravacao.PrimeiraPaginaSalvar = 2;
  r.rep->gravacao.UltimaPaginaSalvar = 2;
  abertos.clear();
  QProgressBar gauge;
  MedidorBarra medidor(gauge);
  r.rep->opcoes.gaugeProgresso = &medidor;
  // Called without the helper, as there is no dialog to answer; the spreadsheet option is still
  // set from the first export.
  ASSERT_EQ(r.exporta(pasta, "r.csv"), "");  // no dialog shows
  EXPECT_EQ(dialogos.size(), 1u);
  // Only the two lines of page 2 are counted, not the line of the page left out.
  EXPECT_EQ(gauge.value(), 2);  // one step per line
  // The first workbook is still in the folder, so the second gets a number after its name.
  ASSERT_EQ(abertos, std::vector<std::string>{temporaria + "/Balancete (2).xlsx"});
  const std::string folha = leituraxlsx::membro(abertos[0], "xl/worksheets/sheet1.xml");
  EXPECT_EQ(textoDe(abertos[0], celula(folha, "A1")), "Linha um ");
  EXPECT_NE(celula(folha, "A2").find("<v>-1234.56</v>"), std::string::npos) << celula(folha, "A2");
  EXPECT_EQ(folha.find("<c r=\"B"), std::string::npos);
}

TEST_F(PlanilhaCSVGui, FailuresLeaveNoWorkbook) {
  const struct {
    const char* pasta;  // TMPDIR; null: the test's
    std::string linha;
    const char* erro;
  } casos[] = {
      // A folder no file can be made in.
      {"/proc", "um", "Erro ao inicializar o Microsoft Excel.\n"},
      // A cell holds at most 32767 characters.
      {nullptr, std::string(40000, 'x'), "Erro ao inserir dados no Excel.\n"},
  };
  for (const auto& c : casos) {
    // Set again on each turn, because the first case leaves TMPDIR pointing at /proc.
    setenv("TMPDIR", c.pasta ? c.pasta : temporaria.c_str(), 1);
    // Page 2 only: no dialog.
    RelatorioTexto r({{"um"}, {c.linha}});
    r.rep->opcoes.diretoPlanilha = true;
    r.rep->gravacao.PrimeiraPaginaSalvar = r.rep->gravacao.UltimaPaginaSalvar = 2;
    const std::string erro = erroDe([&] { r.exporta(pasta, "r.csv"); });
    // Only the start of the message is compared: the cause after the line break is left open.
    EXPECT_EQ(erro.rfind(c.erro, 0), 0u) << erro;
    EXPECT_TRUE(abertos.empty());
    // After a failure the options must look as if no workbook had been made. The long line fails
    // while data is being written, so whatever was begun in the folder has to be removed as well.
    EXPECT_EQ(r.rep->opcoes.arquivoPlanilha, "");
    EXPECT_FALSE(r.rep->opcoes.planilhaAberta);
    EXPECT_TRUE(std::filesystem::is_empty(temporaria)) << c.erro;
  }
}
