// Label rendering on a graphic page and in the text grid: the label's text,
// its fitting, the barcode lines, the colours and the total labels.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstring>
#include <filesystem>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/QuebraTexto.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/testing/DescricaoPagina.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::erroDe;
namespace fs = std::filesystem;

namespace {

// The canvas and the expected widths use the same metrics, so both sides of a comparison measure
// alike. The static is built on first use and lasts until the process ends, which keeps the
// references given to canvases valid.
const plat::emf::GdiFontMetrics& metricas() {
  static const plat::emf::GdiFontMetrics m;
  return m;
}

// Sets only the size and leaves the other font fields at their defaults, then converts by the
// report's own CriaFonte, so that the tests measure with the font the labels use.
plat::emf::Font courier(int tamanho) {
  QWRFontePlataforma f;
  f.Size = tamanho;
  return QWRFont::CriaFonte(f, false);
}

// Gives expected positions from measured widths instead of fixed pixel numbers.
int larguraCourier(int tamanho, const std::string& texto) { return metricas().textWidth(courier(tamanho), texto); }

// Fixture for calling PrintLabel directly: a report with a spool on page 1, a band 40 high and a
// canvas, with no report run and no window. Drawings collect on the one canvas and are read back
// as text positions or as drawing records.
class PrintLabelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    rep = QWReport::criar(&form);
    rep->SetTitulo("Vendas");
    band = QWRBand::criar(&form);
    band->Height = 40;
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    // Total labels note the page they are drawn on, so the spool must already stand on a page.
    // Tests raise the number to act as later pages.
    rep->Spool()->numPaginas = 1;
    canvas = std::make_unique<plat::emf::MetafileCanvas>(793, 1056, metricas());
  }
  void TearDown() override {
    // Labels, band and report go in this order, before the form on which they were created.
    labels.clear();
    band.reset();
    rep.reset();
  }
  // The labels are held by pointer, so a returned reference stays valid when later calls make the
  // vector grow.
  QWRLabel& label(const std::string& caption, int left = 0, int top = 0, int width = 120, int size = 12) {
    return apoioteste::novoLabel(form, labels, caption, left, top, width, size);
  }
  // Draws the label on a band at (bl, bt); answers the line count and height.
  std::pair<int, int> desenha(QWRLabel& l, int bl = 0, int bt = 0, bool continuacao = false, int linha = 1) {
    int16_t linhas = 1, altura = 1;
    // The band is 700 wide and as high as band->Height. PrintLabel writes the line count and the
    // line height into the two int16_t variables, which are returned as a pair.
    AcessoRelatorio::PrintLabel(*rep, &l, bl, bt, bl + 700, bt + band->Height, canvas.get(), linhas, altura,
                                continuacao, linha, band->Height);
    return {linhas, altura};
  }
  // Reading finishes the canvas, here and in registros(), so all drawing of a test has to be done
  // first. A test that draws again needs a new canvas.
  std::vector<qwrdescricao::TextoDesenhado> textos() { return qwrdescricao::textos(canvas->finish()); }
  std::vector<std::string> registros() { return qwrdescricao::registros(canvas->finish()); }

  apoioteste::PastaAtual pasta;
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::unique_ptr<QWRBand> band;
  std::vector<std::unique_ptr<QWRLabel>> labels;
  std::unique_ptr<plat::emf::MetafileCanvas> canvas;
};

TEST_F(PrintLabelGui, PageNumberFollowsPageNumberFirst) {
  const struct {
    int primeiro;
    const char* esperado;
  } casos[] = {{1, "P\u00e1gina:3"}, {0, "P\u00e1gina:3"}, {10, "P\u00e1gina:12"}};
  // The number shown on page 3 is 3 + first - 1, so a first number of 10 gives 12. A first number
  // of 0 counts like 1.
  QWRLabel& l = label("");
  l.SetSystem(ltPageNumber);
  rep->Spool()->numPaginas = 3;
  for (const auto& c : casos) {
    rep->PageNumberFirst = c.primeiro;
    desenha(l);
    // Drawing writes the computed text into the label's Caption, which is why one label can be
    // drawn three times with different results.
    EXPECT_EQ(l.Caption, c.esperado) << c.primeiro;
  }
  EXPECT_EQ(qwrdescricao::somenteTextos(canvas->finish()),
            (std::vector<std::string>{"P\u00e1gina:3", "P\u00e1gina:3", "P\u00e1gina:12"}));
}

TEST_F(PrintLabelGui, LabelTextAtItsPlaceByAlignment) {
  QWRLabel& l = label("ABC", 40, 10, 100);
  const int tw = larguraCourier(12, "ABC");
  const struct {
    TAlignment a;
    int x;
  } casos[] = {{taLeftJustify, 45}, {taRightJustify, 5 + 40 + 100 - tw}, {taCenter, 45 + (100 - tw) / 2}};
  for (const auto& c : casos) {
    l.Alignment = c.a;
    desenha(l, 5, 200);
  }
  const auto t = textos();
  ASSERT_EQ(t.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i].x, casos[i].x) << i;
    EXPECT_EQ(t[i].y, 210);
  }
  // Drawing sets the height from the font size plus 5, here 17, replacing the height the label
  // had.
  EXPECT_EQ(l.Height, 12 + 5);
}

TEST_F(PrintLabelGui, TextWiderThanTheLabelIsCutBeforeTheWidthOfW) {
  // The expected texts below are written out by hand for this width, so another font would make
  // them meaningless. The fatal check says so at once.
  ASSERT_EQ(larguraCourier(12, "W"), 10) << "the case needs characters 10 pixels wide";
  // Twelve characters need 120 pixels and the label has 100, so the last two are dropped.
  QWRLabel& l = label("ABCDEFGHIJKL", 0, 0, 100);
  desenha(l);
  QWRLabel& curto = label("ABC", 0, 20, 100);
  desenha(curto);
  // The label does not wrap, but a line break in the caption is passed on to the canvas in one
  // text.
  QWRLabel& quebra = label("AB\nCD", 0, 40, 100);
  desenha(quebra);
  EXPECT_EQ(qwrdescricao::somenteTextos(canvas->finish()), (std::vector<std::string>{"ABCDEFGHIJ", "ABC", "AB\nCD"}));
}

TEST_F(PrintLabelGui, AutoSizeShrinksForThisDrawingOnly) {
  const std::string texto = "ABCDEFGHIJ";
  // Too wide at 15 and 12, fits at 10.
  const int w = larguraCourier(10, texto);
  // Makes sure that size 12 really is too wide, otherwise shrinking could stop there and the case
  // would show nothing.
  ASSERT_GT(larguraCourier(12, texto), w);
  QWRLabel& l = label(texto, 0, 0, w, 15);
  l.AutoSizeFonte = true;
  desenha(l);
  // The reduced size may be used for the drawing only. Both font objects of the label must still
  // say 15 afterwards.
  EXPECT_EQ(l.Fonte.Size(), 15);
  EXPECT_EQ(l.Font.Size, 15);
  const auto r = registros();
  // rfind with position 0 is a test for the beginning of the string. The first Courier New record
  // is the font the label selected.
  const auto fonte =
      std::find_if(r.begin(), r.end(), [](const std::string& s) { return s.rfind("fonte Courier New", 0) == 0; });
  ASSERT_NE(fonte, r.end());
  EXPECT_EQ(*fonte, "fonte Courier New " + std::to_string(plat::emf::fontHeightForPoints(10)) + " 400 0");
  EXPECT_NE(std::find(r.begin(), r.end(), "texto 0 0 " + texto), r.end());
}

TEST_F(PrintLabelGui, AutoStretchWrapsIntoLinesAndJustifiesAllButTheLast) {
  ASSERT_EQ(larguraCourier(12, "W"), 10);
  // 10 characters a line: "AA BB CC" | "DD EE FF" | "GG".
  QWRLabel& l = label("AA BB CC DD EE FF GG", 0, 0, 100);
  l.SetAutoStretch(true);
  const auto [linhas, altura] = desenha(l);
  EXPECT_EQ(linhas, 3);
  EXPECT_EQ(altura, 17);
  // The remaining lines are drawn by further calls with `continuacao` set and the line number from
  // 2 upwards, each at its own band position.
  desenha(l, 0, 50, true, 2);
  desenha(l, 0, 100, true, 3);
  EXPECT_EQ(qwrdescricao::somenteTextos(canvas->finish()),
            (std::vector<std::string>{"AA  BB  CC", "DD  EE  FF", "GG"}));
}

TEST_F(PrintLabelGui, JustificationSpreadsTheBlanks) {
  const int w = larguraCourier(12, "W");
  // The missing characters are shared among the gaps: "A B C" has 5 for 9, so each of two gaps
  // grows from one blank to three. Blanks at the end are dropped before counting. What does not
  // divide evenly goes to the gaps from the left, as with 7 characters for 8.
  const struct {
    const char* texto;
    int caracteres;
    const char* esperado;
  } casos[] = {
      {"A B C", 9, "A   B   C"},
      {"A B C  ", 9, "A   B   C"},
      {"A B", 5, "A   B"},
      {"A B C", 4, "A B C"},       // already long enough
      {"AB", 9, "AB"},             // no gap
      {"A B", 9, "A B"},           // 6 blanks a gap: unchanged
      {"A B C D", 8, "A  B C D"},  // one extra blank, first gap
      {"  A B", 7, "  A   B"},     // leading blanks are no gaps
  };
  for (const auto& c : casos)
    EXPECT_EQ(QWReport::AlinhaLabelTextoDireita(c.texto, c.caracteres * w, courier(12)), c.esperado)
        << c.texto << " " << c.caracteres;
}

TEST_F(PrintLabelGui, WordWrapBreaksAtBlanksAndInsideLongWords) {
  // Room for ten characters of the fixed-width font, so the expected breaks can be counted by
  // hand.
  const int w = 10 * larguraCourier(12, "W");
  // A line breaks at a blank, which is then dropped, and a word longer than the line is cut after
  // ten characters. Both kinds of line end count, an empty line between two texts is kept, and an
  // empty text still gives one empty line.
  const struct {
    const char* texto;
    std::vector<std::string> linhas;
  } casos[] = {
      {"AA BB CC DD", {"AA BB CC", "DD"}},     {"ABCDEFGHIJKLMN", {"ABCDEFGHIJ", "KLMN"}},
      {"AB\r\nCD\nEF", {"AB", "CD", "EF"}},    {"AB\r\n\r\nCD", {"AB", "", "CD"}},
      {"ABCDEFGHIJ KL", {"ABCDEFGHIJ", "KL"}}, {"", {""}},
  };
  for (const auto& c : casos) EXPECT_EQ(QuebraTexto(c.texto, w, courier(12)), c.linhas) << c.texto;
}

TEST_F(PrintLabelGui, BarcodeLineCarriesThePositionAndNoText) {
  const std::string digitos(43, '1');
  QWRLabel& l = label(digitos, 40, 300, 400);
  l.SetSystem(ltBarCodeDraw);
  desenha(l);
  ASSERT_EQ(rep->Spool()->numTextosExtras, 1);
  const std::string& linha = rep->Spool()->textosExtras[0];
  EXPECT_EQ(linha.rfind("___CCB___", 0), 0u);
  // The last eight characters are the position, four digits each: 40 + 5 across and 300 + 8 down.
  EXPECT_EQ(linha.substr(linha.size() - 8), "00450308");
  // The symbol is left to the extra line. On the canvas the label must not write its digits.
  EXPECT_TRUE(textos().empty());
}

TEST_F(PrintLabelGui, EleventhBarcodeOnAPageIsAFinalError) {
  QWRLabel& l = label(std::string(43, '1'), 0, 0, 400);
  l.SetSystem(ltBarCodeDraw);
  // Ten draws of the same label fill the limit. Every draw counts, even with the same code at the
  // same place.
  for (int i = 0; i < 10; ++i) desenha(l);
  EXPECT_EQ(erroDe([&] { desenha(l); }), "QWErroFinalExcedeu 10 c\u00f3digos de barras por p\u00e1gina em Vendas");
  // The refused barcode must not have been added, so the count stays at the limit.
  EXPECT_EQ(rep->Spool()->numTextosExtras, 10);
}

TEST_F(PrintLabelGui, ColoursOnlyWhenColorido) {
  // Without Colorido text colours become black and brushes white, whatever was asked for.
  EXPECT_EQ(AcessoRelatorio::DefineColor(*rep, 0x0000FF), 0u);
  plat::emf::Brush b{0x00FF00, false};
  EXPECT_EQ(AcessoRelatorio::DefineBrush(*rep, b).color, 0xFFFFFFu);
  QWRLabel& l = label("X");
  l.Fonte.SetColor(0x0000FF);
  l.Color = 0x00FFFF;
  // Collects the colour, brush and fill records and then starts a new canvas, so that the second
  // drawing is not mixed with the first.
  auto cores = [&] {
    std::vector<std::string> r;
    for (const std::string& s : registros())
      if (s.rfind("cor_texto", 0) == 0 || s.rfind("pincel", 0) == 0 || s.rfind("preenche", 0) == 0) r.push_back(s);
    canvas = std::make_unique<plat::emf::MetafileCanvas>(793, 1056, metricas());
    return r;
  };
  desenha(l);
  const auto mono = cores();
  EXPECT_EQ(mono.back(), "cor_texto 000000");
  // The label's own background and text colours must not appear in any record of the monochrome
  // drawing.
  EXPECT_EQ(std::count(mono.begin(), mono.end(), "pincel 00ffff"), 0);
  EXPECT_EQ(std::count(mono.begin(), mono.end(), "cor_texto 0000ff"), 0);
  rep->Colorido = true;
  EXPECT_EQ(AcessoRelatorio::DefineColor(*rep, 0x0000FF), 0x0000FFu);
  desenha(l);
  const auto cor = cores();
  ASSERT_GE(cor.size(), 3u);
  // In colour the last three records belong to the label: its text colour, its brush and the
  // filled area, 120 wide and 12 + 5 high.
  EXPECT_EQ(std::vector<std::string>(cor.end() - 3, cor.end()),
            (std::vector<std::string>{"cor_texto 0000ff", "pincel 00ffff", "preenche 0 0 120 17"}));
}

TEST_F(PrintLabelGui, TotalLabelsRegisterOncePerPageAtOnePlace) {
  band->SetBandType(tbFooter);
  QWRLabel& l = label("");
  l.SetSystem(ltPageTotal);
  desenha(l, 0, 900);
  // The first drawing registers the label with page "1" in its list. The checks that follow build
  // on this entry.
  ASSERT_EQ(AcessoRelatorio::labelsTotalPaginas(*rep).size(), 1u);
  EXPECT_TRUE(rep->Spool()->preenchimentoGrande);
  EXPECT_EQ(l.listaPaginas, (std::vector<std::string>{"1"}));
  // The same label at the same place on the same page is refused, since the page is already in its
  // list.
  EXPECT_EQ(erroDe([&] { desenha(l, 0, 900); }),
            "QWErroFinalMesmo total de p\u00e1ginas/folhas indicado em uma p\u00e1gina.");
  // On another page the label is allowed only at its first position. Here the band is at 950
  // instead of 900.
  rep->Spool()->numPaginas = 2;
  EXPECT_EQ(erroDe([&] { desenha(l, 0, 950); }),
            "QWErroFinalMesmo label de total de p\u00e1ginas indicado em p\u00e1ginas diferentes e "
            "posi\u00e7\u00f5es diferentes.");
  rep->Spool()->numPaginas = 3;
  // Calls PrintLabel directly, because desenha() always passes the band's own height. The position
  // is right this time and only the height, 99 instead of 40, differs.
  int16_t li = 1, al = 1;
  EXPECT_EQ(
      erroDe([&] { AcessoRelatorio::PrintLabel(*rep, &l, 0, 900, 700, 940, canvas.get(), li, al, false, 1, 99); }),
      "QWErroFinalMesmo label de total de p\u00e1ginas indicado em p\u00e1ginas diferentes e "
      "alturas diferentes.");
  // The page-total label registers on the first page only and draws nothing there.
  QWRLabel& pt = label("");
  pt.SetSystem(ltPageNumberPageTotal);
  desenha(pt);
  // The spool stands on page 3 here, so the list still holds just the first label.
  EXPECT_EQ(AcessoRelatorio::labelsTotalPaginas(*rep).size(), 1u);
  EXPECT_EQ(pt.Caption, "P\u00e1gina:0");
}

TEST_F(PrintLabelGui, SmallLabelsKeepTheirSizeAndTheSpoolNotesTheSmallest) {
  // The spool starts at 12 and is lowered by smaller labels, so a single label of size 7 is enough
  // to change it.
  EXPECT_EQ(rep->Spool()->menorTamanhoLabel, 12);
  QWRLabel& l = label("abc", 0, 0, 120, 7);
  desenha(l);
  EXPECT_EQ(rep->Spool()->menorTamanhoLabel, 7);
  // The rule of size plus 5 holds for small fonts too: 7 gives 12.
  EXPECT_EQ(l.Height, 12);
  const auto r = registros();
  EXPECT_NE(std::find(r.begin(), r.end(),
                      "fonte Courier New " + std::to_string(plat::emf::fontHeightForPoints(7)) + " 400 0"),
            r.end());
}

TEST_F(PrintLabelGui, TurnedLabelsUseTheReportsRotatedFonts) {
  QWRLabel& l = label("ABC", 30, 0, 120);
  l.SetAngulo(90);
  l.Height = 100;
  const int tw = larguraCourier(12, "ABC");
  // The text runs upwards, so its start is measured from the bottom edge at 100. Left alignment
  // starts there, right alignment starts at the text width so that it ends at the top, and
  // centring leaves half the free space below.
  const struct {
    TAlignment a;
    bool negrito;
    int y;
  } casos[] = {{taLeftJustify, false, 100}, {taRightJustify, true, tw}, {taCenter, false, 100 - (100 - tw) / 2}};
  for (const auto& c : casos) {
    l.Alignment = c.a;
    l.Fonte.SetBold(c.negrito);
    desenha(l);
  }
  // For a turned label the width, not the height, is set to the font size plus 5.
  EXPECT_EQ(l.Width, 17);
  const auto t = textos();
  ASSERT_EQ(t.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i].x, 30);
    EXPECT_EQ(t[i].y, casos[i].y) << i;
  }
  // The second case was bold, and that made the report create its bold rotated font next to the
  // normal one.
  EXPECT_TRUE(AcessoRelatorio::temFonteRotacionadaBold(*rep));
  EXPECT_EQ(AcessoRelatorio::fonteRotacionadaBold(*rep).weight, 700);
  // Escapement is counted in tenths of a degree, so 90 degrees is 900.
  EXPECT_EQ(AcessoRelatorio::fonteRotacionadaNormal(*rep).escapement, 900);
  EXPECT_EQ(AcessoRelatorio::fonteRotacionadaNormal(*rep).face, "Courier New");
  EXPECT_EQ(AcessoRelatorio::fonteRotacionadaNormal(*rep).height, plat::emf::fontHeightForPoints(12));
}

TEST_F(PrintLabelGui, PaymentLinesAreShownInGroups) {
  // A code of 43 digits that begins with 8. Drawing completes it with the check digits, so the
  // test works with the Caption afterwards.
  const std::string codigo = "8" + std::string(42, '1');
  QWRLabel& arrecadacao = label(codigo, 0, 0, 600);
  arrecadacao.SetSystem(ltBarCode);
  desenha(arrecadacao);
  QWRLabel& boleto = label("0019" + std::string(39, '3'), 0, 50, 600);
  boleto.SetSystem(ltBarCodeDig);
  desenha(boleto);
  // Gives the lengths of the pieces between separators, so the grouping can be checked without
  // knowing the check digits. The rest after the last separator counts as a piece.
  auto grupos = [](const std::string& s, const std::string& sep) {
    std::vector<std::size_t> r;
    std::size_t i = 0;
    for (std::size_t f; (f = s.find(sep, i)) != std::string::npos; i = f + sep.size()) r.push_back(f - i);
    r.push_back(s.size() - i);
    return r;
  };
  const auto t = textos();
  ASSERT_EQ(t.size(), 2u);
  // Four groups of 11 digits, each followed by its check digit, make the 48 characters.
  EXPECT_EQ(grupos(t[0].texto, " "), (std::vector<std::size_t>{11, 1, 11, 1, 11, 1, 11, 1}));
  // Here the groups are separated by two blanks, and the lengths include the dot checked below.
  EXPECT_EQ(grupos(t[1].texto, "  "), (std::vector<std::size_t>{11, 12, 12, 1, 14}));
  EXPECT_EQ(t[1].texto[5], '.');
  // The barcode line of the collection document: its 48 digits less the
  // four check digits.
  std::string linha = arrecadacao.Caption;
  // The check digits stand at 12, 24, 36 and 48, but each removal moves the rest one place to the
  // left. The later ones are therefore found at 23, 34 and 45.
  for (std::size_t pos : {12u, 23u, 34u, 45u}) linha.erase(pos - 1, 1);
  ASSERT_EQ(rep->Spool()->numTextosExtras, 1);
  // The position at the end is 0 + 5 across and 0 + 8 down, the same offsets as for the drawn
  // barcode.
  EXPECT_EQ(rep->Spool()->textosExtras[0], "___CCB___" + linha + "00050008");
}

TEST_F(PrintLabelGui, GuideLineInFourBoxes) {
  QWRLabel& g = label("8" + std::string(42, '5'), 20, 10, 700);
  g.SetSystem(ltBarCodeGuias);
  desenha(g);
  plat::emf::Font arial;
  arial.face = "Arial";
  arial.height = plat::emf::fontHeightForPoints(8);
  // The box width comes from a sample of twelve digits with blanks around them, measured in Arial
  // 8, so the expected places follow the metrics.
  const int w = metricas().textWidth(arial, "   000000000000  ");
  const std::string linha = g.Caption;
  ASSERT_EQ(linha.size(), 48u);
  std::vector<std::string> r;
  for (const std::string& s : registros())
    if (s.rfind("retangulo", 0) == 0 || s.rfind("texto", 0) == 0) r.push_back(s);
  std::vector<std::string> esperado;
  // Each box is w + 5 wide and the next begins w + 10 further on, which leaves 5 between them.
  for (int i = 0; i < 4; ++i)
    esperado.push_back("retangulo " + std::to_string(20 + i * (w + 10)) + " 10 " +
                       std::to_string(20 + i * (w + 10) + w + 5) + " 26");
  // Each text holds 12 of the 48 digits and starts 10 to the right of its box and 2 below its top.
  for (int i = 0; i < 4; ++i)
    esperado.push_back("texto " + std::to_string(30 + i * (w + 10)) + " 12 " +
                       linha.substr(static_cast<std::size_t>(12 * i), 12));
  // The order counts as well: all four boxes are drawn before the first text.
  EXPECT_EQ(r, esperado);
  ASSERT_EQ(rep->Spool()->numTextosExtras, 1);
  // The first 53 characters are the mark of 9 and the 44 digits. The position after them is 20
  // across, with no offset, and 10 + 25 down.
  EXPECT_EQ(rep->Spool()->textosExtras[0].substr(53), "00200035");
}

// ---- text mode ----

class PrintLabelTextoGui : public PrintLabelGui {
 protected:
  void SetUp() override {
    // The base creates the report, so it has to run before the report is switched to text mode.
    PrintLabelGui::SetUp();
    rep->SetPermiteModoTexto(true);
    rep->SetModoTexto(true);
    // The grid is worked out once text mode is on, and only then can the current row be chosen.
    // Row 5 is also the default of linha().
    AcessoRelatorio::CalculaGradeTexto(*rep);
    AcessoRelatorio::linhaTextoAtual(*rep) = 5;
  }
  // The place in the row comes from colunaTexto, not from the label's pixel position. Both
  // character widths start equal, and a test that needs them different changes larguraTexto
  // afterwards.
  QWRLabel& textoEm(const std::string& caption, int coluna, int caracteres, TAlignment a) {
    QWRLabel& l = label(caption, 0, 0, 400);
    l.Alignment = a;
    l.colunaTexto = coluna;
    l.larguraCaracter = caracteres;
    l.larguraTexto = caracteres;
    return l;
  }
  std::string linha(int r = 5) { return AcessoRelatorio::bufferTexto(*rep)[static_cast<std::size_t>(r)]; }
};

TEST_F(PrintLabelTextoGui, CommandAtTheColumnAndTextByAlignment) {
  // The font command takes 6 characters in the row, so the text area of a label begins 6 after its
  // column.
  const std::string K = QWReport::FormFontText(12, false);
  // With column 20 the text area begins at 26. Right alignment gives 26 + 10 - 3 = 33, centring
  // gives 26 + (9 - 4) / 2 = 28 with the half dropped, and left alignment gives 26.
  const struct {
    TAlignment a;
    int coluna, caracteres;
    const char* texto;
    int esperada;
  } casos[] = {
      {taRightJustify, 20, 10, "abc", 33},
      {taCenter, 20, 9, "abcd", 28},
      {taLeftJustify, 20, 10, "abc", 26},
  };
  for (const auto& c : casos) {
    // Without clearing, the text of the case before would still be in row 5 and be found first.
    AcessoRelatorio::LimpaBufferTexto(*rep);
    desenha(textoEm(c.texto, c.coluna, c.caracteres, c.a));
    EXPECT_EQ(linha().substr(20, 6), K) << c.texto;
    EXPECT_EQ(linha().substr(static_cast<std::size_t>(c.esperada), std::strlen(c.texto)), c.texto);
    EXPECT_EQ(linha().find_first_not_of(' ', 26), static_cast<std::size_t>(c.esperada));
  }
}

TEST_F(PrintLabelTextoGui, CommandBytesOfTheTextBecomeBlanks) {
  // The literal is split because a hexadecimal escape takes all hex digits that follow, and "b"
  // and "c" are such digits. Three of the bytes become blanks, while A9 and B3 are kept.
  EXPECT_EQ(QWReport::ConvComando("a\xAA"
                                  "b\xB0"
                                  "c\xB2\xA9\xB3"),
            "a b c \xA9\xB3");
  desenha(textoEm("1\u00aa 2\u00b0", 10, 10, taLeftJustify));
  // The caption is UTF-8, where each sign takes two bytes, yet each must leave one blank only.
  // Otherwise the columns after it would shift.
  EXPECT_EQ(linha().substr(16, 5), "1  2 ");
}

TEST_F(PrintLabelTextoGui, EmptyLineAndGuideWriteOnlyTheCommand) {
  QWRLabel& l = textoEm("abc", 10, 10, taLeftJustify);
  int16_t li = 1, al = 1;
  // Line number -1 in a continuation stands for a row with no text left. The font command is
  // written all the same.
  AcessoRelatorio::PrintLabel(*rep, &l, 0, 0, 700, 16, canvas.get(), li, al, true, -1, 16);
  EXPECT_EQ(linha().substr(10, 6), QWReport::FormFontText(12, false));
  // Column 709 is the end of the row, so finding nothing before it means that only blanks follow
  // the command.
  EXPECT_EQ(linha().find_first_not_of(' ', 16), 709u);
  AcessoRelatorio::LimpaBufferTexto(*rep);
  QWRLabel& g = textoEm(std::string(47, '1'), 30, 50, taLeftJustify);
  g.SetSystem(ltBarCodeGuias);
  desenha(g);
  EXPECT_EQ(linha().substr(30, 6), QWReport::FormFontText(12, false));
  EXPECT_EQ(linha().find_first_not_of(' ', 36), 709u);
  // In text mode the guide label adds no barcode line either, unlike on the graphic page.
  EXPECT_EQ(rep->Spool()->numTextosExtras, 0);
}

TEST_F(PrintLabelTextoGui, ShrinkingLabelLeavesItsReservedBlock) {
  // Text 3, N 4, text width 20: 3 x 171, the size-7 command, 4 blanks, then
  // 170 while the count (3 + 3 + 6 + 4 = 16) is below 20: four.
  QWRLabel& l = textoEm("abc", 0, 4, taLeftJustify);
  l.AutoSizeFonte = true;
  // Made wider than the 4 characters of the label itself, so that there is a reserved block to
  // fill up.
  l.larguraTexto = 20;
  desenha(l);
  // The pieces are joined as separate strings, so that the escapes cannot run into the characters
  // after them.
  const std::string esperado =
      std::string("abc") + "\xAB\xAB\xAB" + QWReport::FormFontText(7, false) + "    " + "\xAA\xAA\xAA\xAA";
  // The label is at column 0, so the block begins at 6, after the first font command. Nothing but
  // blanks may follow it up to the end of the row.
  EXPECT_EQ(linha().substr(6, esperado.size()), esperado);
  EXPECT_EQ(linha().find_first_not_of(' ', 6 + esperado.size()), 709u);
}

TEST_F(PrintLabelTextoGui, TextPastTheRowEndIsCut) {
  desenha(textoEm("abcdefghij", 700, 20, taLeftJustify));
  // From column 700 the command takes 6 places, which leaves 3 for the text before the row ends at
  // 709.
  EXPECT_EQ(linha().substr(700, 9), QWReport::FormFontText(12, false) + "abc");
  // The zero byte that ends the row must still be in place, not overwritten by the rest of the
  // text.
  EXPECT_EQ(linha()[709], '\0');
}

}  // namespace
