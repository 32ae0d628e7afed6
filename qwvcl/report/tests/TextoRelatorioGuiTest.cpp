// Text mode: font commands, band rows, label columns and the page buffer.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::erroDe;

namespace {

// Checks text mode, which turns label positions in pixels into rows and columns of a character
// page. The fixture computes the page grid first, because margins and buffer size come from it.
// PreparaBandasLabelsTexto then measures bands and labels, building the label table when passed
// true and reusing it when passed false, and InsTxt and DesenhaFrameText write into the buffer
// rows. AcessoRelatorio lets the tests call these steps one by one and read the state they leave
// in the report.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// Measures with the same font creation and metrics classes as the platform, so tests can assert
// the character width their numbers rest on.
int larguraW(int tamanho) {
  QWRFontePlataforma f;
  f.Size = tamanho;
  return plat::emf::GdiFontMetrics().textWidth(QWRFont::CriaFonte(f, false), "W");
}

TEST(TextoRelatorioGui, FontCommands) {
  const struct {
    int size;
    bool bold;
    std::string esperado;
  } casos[] = {
      {10, true, bytes({0xB0, 0x47, 0xAF, 0xB0, 0x50, 0xAD})}, {15, false, bytes({0xB0, 0x48, 0xAE, 0xB0, 0x50, 0xAC})},
      {9, false, bytes({0xB0, 0x48, 0xAF, ' ', ' ', ' '})},    {7, false, bytes({0xB0, 0x48, 0xAF, 0xB0, 0x4D, 0xAD})},
      {12, true, bytes({0xB0, 0x47, 0xAF, 0xB0, 0x50, 0xAE})}, {15, true, bytes({0xB0, 0x47, 0xAE, 0xB0, 0x50, 0xAC})},
  };
  // The expected strings are all six bytes long; size 9 fills its second half with spaces.
  for (const auto& c : casos) EXPECT_EQ(QWReport::FormFontText(c.size, c.bold), c.esperado) << c.size << c.bold;
}

class TextoRelatorioGradeGui : public ::testing::Test {
 protected:
  void SetUp() override {
    rep = QWReport::criar(&form);
    band = QWRBand::criar(&form);
    AcessoRelatorio::CalculaGradeTexto(*rep);
  }
  // The reference stays good while more labels are added, because the vector holds pointers;
  // labels.clear() ends it.
  QWRLabel& label(int left, int top, int width, int size = 10) {
    return apoioteste::novoLabel(form, labels, "", left, top, width, size);
  }
  // Declared first and so destroyed last, after the report, band and labels made with it.
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::unique_ptr<QWRBand> band;
  std::vector<std::unique_ptr<QWRLabel>> labels;
};

TEST_F(TextoRelatorioGradeGui, GridOfTheStandardPage) {
  EXPECT_EQ(AcessoRelatorio::linhasPorPagina(*rep), 66);
  EXPECT_EQ(AcessoRelatorio::margemTopLinhas(*rep), 1);
  EXPECT_EQ(AcessoRelatorio::margemBottomLinhas(*rep), 3);
  EXPECT_EQ(AcessoRelatorio::margemLeftColunas(*rep), 2);
  EXPECT_EQ(AcessoRelatorio::margemRightColunas(*rep), 1);
  ASSERT_EQ(AcessoRelatorio::bufferTexto(*rep).size(), 76u);
  EXPECT_EQ(AcessoRelatorio::bufferTexto(*rep)[0].size(), 710u);
  EXPECT_EQ(AcessoRelatorio::bufferTexto(*rep)[0][709], '\0');
  // A row is 709 blanks and a closing zero byte, 710 in all.
  EXPECT_EQ(AcessoRelatorio::bufferTexto(*rep)[0].find_first_not_of(' '), 709u);
}

TEST_F(TextoRelatorioGradeGui, BandRowsCountLabelsHeightAndFrameSides) {
  band->Height = 40;
  label(0, 0, 80);
  label(0, 33, 80);
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
  EXPECT_EQ(band->linhasTexto, 3);
  EXPECT_EQ(band->linhasFrame, 0);
  band->Frame.SetDrawTop(true);
  band->Frame.SetDrawBottom(true);
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
  EXPECT_EQ(band->linhasTexto, 5);
  EXPECT_EQ(band->linhasFrame, 2);
  EXPECT_EQ(band->alturaTexto, 80);
  EXPECT_EQ(band->alturaFrame, 32);
  // Rows are 16 pixels high: a top of 33 falls in row 2, counted from 0, and is moved to 32. Each
  // frame side adds a row to the band, so 3 become 5, or 80 pixels with 32 for the frame. The
  // label's own row number does not count the top frame.
  EXPECT_EQ(labels[1]->linhaTexto, 2);
  EXPECT_EQ(labels[1]->topoTexto, 32);
}

TEST_F(TextoRelatorioGradeGui, LabelsOfARowTakeColumnsInLeftOrder) {
  ASSERT_EQ(larguraW(10), 8) << "Courier New 10 is 8 pixels a character";
  // Made out of order: the table sorts them by row, then left.
  QWRLabel& segundo = label(190, 0, 80);
  QWRLabel& primeiro = label(100, 0, 80);
  QWRLabel& abaixo = label(50, 20, 40);
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
  ASSERT_EQ(band->tabelaLabels.size(), 3u);
  // The key is the row and then the left position, five digits each. The leading zeros make text
  // order equal to number order.
  EXPECT_EQ(band->tabelaLabels[0].chave, "0000000100");
  EXPECT_EQ(band->tabelaLabels[0].label, &primeiro);
  EXPECT_EQ(band->tabelaLabels[0].posicao, primeiro.posicaoNoDono());
  EXPECT_EQ(band->tabelaLabels[2].label, &abaixo);
  const int inicio = AcessoRelatorio::margemLeftColunas(*rep) + 6;
  EXPECT_EQ(primeiro.larguraCaracter, 10);
  EXPECT_EQ(primeiro.espaco, 37);  // 6 + 10 + 100 / 5 + gap 10 / 8
  // The first label of a row stands at its left position divided by 5. The next one starts where
  // the espaco before it ends: 37 columns on. The last has no gap to add, so its espaco is 6 + 10
  // = 16.
  EXPECT_EQ(primeiro.colunaTexto, inicio + 20);
  EXPECT_EQ(segundo.colunaTexto, inicio + 37);
  EXPECT_EQ(segundo.espaco, 16);
  EXPECT_EQ(abaixo.colunaTexto, inicio + 10);  // first of its own row

  // A disabled label keeps its values and takes no room in its row.
  primeiro.Enabled = false;
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, false);
  EXPECT_EQ(primeiro.espaco, 37);
  EXPECT_EQ(segundo.colunaTexto, inicio + 38);  // now the first: 190 / 5
}

TEST_F(TextoRelatorioGradeGui, SmallGapsRoundToWholeCharacters) {
  ASSERT_EQ(larguraW(10), 8);
  // Without a gap espaco is 6 + 10 + 20 = 36. At 8 pixels a character, a gap of 4 adds nothing, 7
  // adds one and 16 adds two; an overlap of 8 takes nothing away.
  const struct { int gap, espaco; } casos[] = {{4, 36}, {7, 37}, {16, 38}, {-8, 36}};
  for (const auto& c : casos) {
    labels.clear();
    QWRLabel& a = label(100, 0, 80);
    label(180 + c.gap, 0, 80);
    AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
    EXPECT_EQ(a.espaco, c.espaco) << c.gap;
  }
}

TEST_F(TextoRelatorioGradeGui, ShrinkingLabelsOfATextReportAreMeasuredAtSize7) {
  rep->SetPermiteModoTexto(true);
  rep->SetModoTexto(true);
  QWRLabel& l = label(0, 0, 60);
  l.AutoSizeFonte = true;
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
  // The division is a whole-number one and comes before the factor 3. Right alignment drops this
  // formula and goes back to the size 10 width: 60 / 8 gives 7.
  EXPECT_EQ(l.larguraTexto, (60 / larguraW(7)) * 3 + 10);
  EXPECT_EQ(l.Font.Size, 10) << "its size is put back";
  l.Alignment = taRightJustify;
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
  EXPECT_EQ(l.larguraTexto, 60 / 8);
}

TEST_F(TextoRelatorioGradeGui, ChangedLabelsBetweenCallsFailThePreparation) {
  label(0, 0, 80);
  AcessoRelatorio::PreparaBandasLabelsTexto(*rep, true);
  label(0, 16, 80);
  // The table was built for one label and false reuses it, so finding two is an error.
  EXPECT_EQ(erroDe([&] { AcessoRelatorio::PreparaBandasLabelsTexto(*rep, false); }),
            "QWErroFinalErro Fatal na montagem de Relat\u00f3rios.");
  AcessoRelatorio::LiberaBandasLabelsTexto(*rep);
  EXPECT_TRUE(band->tabelaLabels.empty());
}

TEST_F(TextoRelatorioGradeGui, TextIsCutAtTheRowEnd) {
  AcessoRelatorio::InsTxt(*rep, "ABC", 2, 10);
  EXPECT_EQ(AcessoRelatorio::bufferTexto(*rep)[2].substr(9, 5), " ABC ");
  AcessoRelatorio::InsTxt(*rep, "XYZW", 3, 706);
  // X, Y and Z take columns 706 to 708; column 709 holds the closing zero byte, so W is dropped.
  EXPECT_EQ(AcessoRelatorio::bufferTexto(*rep)[3].substr(705), std::string(" XYZ") + '\0');
  AcessoRelatorio::InsTxt(*rep, "Q", 500, 0);  // past the buffer: nothing
  AcessoRelatorio::InsTxt(*rep, "Q", 4, 800);
  EXPECT_EQ(AcessoRelatorio::bufferTexto(*rep)[4].find_first_not_of(' '), 709u);
}

TEST_F(TextoRelatorioGradeGui, TotalsAreWrittenIntoStoredLines) {
  std::vector<std::string> linhas{"PRIMEIRA LINHA TEXTO", "Total:", ""};
  AcessoRelatorio::preparandoPagina(*rep) = false;
  AcessoRelatorio::InsTxt(*rep, "99", 1, 10, &linhas);
  AcessoRelatorio::InsTxt(*rep, "7", 2, 0, &linhas);
  // The six characters of "Total:" are padded with four blanks to reach column 10.
  EXPECT_EQ(linhas[1], "Total:    99");
  EXPECT_EQ(linhas[2], "7");
  AcessoRelatorio::InsTxt(*rep, "  ", 1, 10, &linhas);
  EXPECT_EQ(linhas[1], "Total:") << "trailing spaces go";
}

TEST_F(TextoRelatorioGradeGui, FrameLineIsARunOfDashes) {
  AcessoRelatorio::linhaTextoAtual(*rep) = 5;
  AcessoRelatorio::yAtual(*rep) = 80;
  plat::emf::GdiFontMetrics metricas;
  plat::emf::MetafileCanvas canvas(793, 1056, metricas);
  AcessoRelatorio::DesenhaFrameText(*rep, &canvas);
  const std::string& row = AcessoRelatorio::bufferTexto(*rep)[5];
  // The dashes start at column 8, the left margin of 2 plus 6, and 778 / 5 gives 155 of them, so
  // the last is in column 162. The line is also drawn on the canvas.
  EXPECT_EQ(row.find('-'), 8u);
  EXPECT_EQ(row.find_last_of('-'), 8u + 155 - 1);  // (788 - 10) / 5 columns
  EXPECT_GT(canvas.finish().size(), 100u);
}

}  // namespace
