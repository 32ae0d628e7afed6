// Paper, frame, print settings and the report font description.
#include <gtest/gtest.h>

#include "qwvcl/report/QWRPropriedades.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::erroDe;

namespace {

const char* kFaixaAltura = "'PaperHeight' No minimo 500 e no m\u00e1ximo 4000 d\u00e9cimos de milimetro";

TEST(QWPaperTest, HeightRulesOnADefinedPaper) {
  QWPaper p(nullptr);
  // The rules apply to a defined paper; the standard paper would ignore the values instead of
  // refusing them.
  p.SetPaperSize(tpDefinido);
  struct Caso {
    int valor;
    const char* erro;
  };
  // 4064 is 32 x 127 and 381 is 3 x 127, so these two fail on the range alone, while 2800 is in
  // range and fails on the multiple. 508, or 4 x 127, is the lowest height that passes both.
  const Caso casos[] = {{2794, ""},
                        {2800, "'PaperHeight' informe m\u00faltiplos de 127."},
                        {4064, kFaixaAltura},
                        {381, kFaixaAltura},
                        {508, ""}};
  for (const Caso& c : casos) {
    const int antes = p.PaperHeight();
    EXPECT_EQ(erroDe([&] { p.SetPaperHeight(c.valor); }), c.erro) << c.valor;
    // An empty message means the value was accepted; otherwise the height from before the call
    // must still be there.
    EXPECT_EQ(p.PaperHeight(), *c.erro ? antes : c.valor) << c.valor;
  }
  EXPECT_EQ(erroDe([&] { p.SetPaperWidth(5001); }),
            "'PaperWidth' No minimo 500 e no m\u00e1ximo 5000 d\u00e9cimos de milimetro");
  p.SetPaperWidth(2159);  // no multiple rule
  EXPECT_EQ(p.PaperWidth(), 2159);
}

// On the standard paper the setters do nothing and raise no error, even for 100, which a defined
// paper refuses.
TEST(QWPaperTest, StandardPaperIgnoresWhatItIsGiven) {
  QWPaper p(nullptr);
  p.SetPaperHeight(100);
  p.SetPaperWidth(100);
  p.SetMargemTop(1);
  p.SetMargemLeft(1);
  p.SetMargemRight(1);
  p.SetMargemBottom(1);
  EXPECT_EQ(p.PaperHeight(), 2794);
  EXPECT_EQ(p.PaperWidth(), 2100);
  EXPECT_EQ(p.MargemTop(), 42);
  EXPECT_EQ(p.MargemLeft(), 30);
  EXPECT_EQ(p.MargemRight(), 21);
  EXPECT_EQ(p.MargemBottom(), 126);
}

TEST(QWPaperTest, DefinedValuesSurviveARoundTripThroughTheStandardPaper) {
  QWPaper p(nullptr);
  p.SetPaperSize(tpDefinido);
  p.SetPaperHeight(2159 / 127 * 127);  // 2159 is 17 x 127
  p.SetPaperWidth(2100);
  p.SetMargemTop(50);
  p.SetMargemLeft(40);
  p.SetMargemRight(40);
  p.SetMargemBottom(60);
  // The standard paper shows its fixed sizes, but the defined ones are kept aside and return with
  // tpDefinido.
  p.SetPaperSize(tpPadrao);
  EXPECT_EQ(p.PaperHeight(), 2794);
  EXPECT_EQ(p.MargemLeft(), 30);
  p.SetPaperSize(tpDefinido);
  EXPECT_EQ(p.PaperHeight(), 2159);
  EXPECT_EQ(p.PaperWidth(), 2100);
  EXPECT_EQ(p.MargemTop(), 50);
  EXPECT_EQ(p.MargemLeft(), 40);
  EXPECT_EQ(p.MargemRight(), 40);
  EXPECT_EQ(p.MargemBottom(), 60);
}

TEST(QWPaperTest, ScreenSizesTruncateThePageAndRoundUpTheMargins) {
  QWPaper p(nullptr);
  EXPECT_EQ(p.PaperHeightScreen(), 1056);
  // 2100 x 96 / 254 is 793.7, cut to 793. The margins go up instead: 30 gives 11.3 and becomes 12,
  // and 126 gives 47.6 and becomes 48.
  EXPECT_EQ(p.PaperWidthScreen(), 793);
  EXPECT_EQ(p.MargemTopScreen(), 16);
  EXPECT_EQ(p.MargemLeftScreen(), 12);
  EXPECT_EQ(p.MargemRightScreen(), 8);
  EXPECT_EQ(p.MargemBottomScreen(), 48);
  // The orientation swaps height and width on the screen.
  p.SetOrientacao(toVertical);
  EXPECT_EQ(p.PaperHeightScreen(), 793);
  EXPECT_EQ(p.PaperWidthScreen(), 1056);
  EXPECT_EQ(p.MargemLeftScreen(), 12);  // margins keep their sides
}

TEST(QWFrameTest, WidthOneToFive) {
  QWFrame f(nullptr);
  // 0 and 6 lie just outside the range, and the initial width of 1 survives both.
  for (int w : {0, 6}) {
    EXPECT_EQ(erroDe([&] { f.SetWidth(w); }), "Informe 'Width' entre 1 e 5");
    EXPECT_EQ(f.Width(), 1);
  }
  f.SetWidth(5);
  EXPECT_EQ(f.Width(), 5);
}

TEST(QWRPrintTest, CopiesPagesAndDuplex) {
  QWRPrint p;
  EXPECT_EQ(p.NumCopy(), 1);
  EXPECT_EQ(erroDe([&] { p.SetNumCopy(100); }), "Informe 'NumCopy' entre 1 e 99");
  EXPECT_EQ(erroDe([&] { p.SetNumCopy(0); }), "Informe 'NumCopy' entre 1 e 99");
  EXPECT_EQ(p.NumCopy(), 1);
  EXPECT_EQ(erroDe([&] { p.SetAlternPage(4); }), "Informe 'AlternPage' entre '0' e '3'.");
  EXPECT_EQ(erroDe([&] { p.SetFrenteVerso(true); }), "'PermiteFrenteVerso' n\u00e3o fixada.");
  EXPECT_FALSE(p.FrenteVerso());
  p.SetPermiteFrenteVerso(true);
  p.SetFrenteVerso(true);
  EXPECT_TRUE(p.FrenteVerso());
  // Setting the permission clears the duplex value even when the permission was already true, so
  // callers must set the permission first.
  p.SetPermiteFrenteVerso(true);  // the permission clears the duplex value
  EXPECT_FALSE(p.FrenteVerso());
}

TEST(QWRFontTest, CriaFonteDescribesTheFontForThePage) {
  QWRFontePlataforma f;
  f.Size = 10;
  const plat::emf::Font bold = QWRFont::CriaFonte(f, true);
  EXPECT_EQ(bold.face, "Courier New");
  // 10 points at 96 pixels to the inch are 10 x 96 / 72 = 13.3, cut to 13. In GDI a negative
  // height means the character height without the internal leading.
  EXPECT_EQ(bold.height, -13);
  EXPECT_EQ(bold.weight, 700);
  EXPECT_EQ(bold.escapement, 0);
  EXPECT_EQ(QWRFont::CriaFonte(f, false).weight, 400);
}

}  // namespace
