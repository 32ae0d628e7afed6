/*
 * Checks the marker lines that carry a barcode inside a page's text, and the bars drawn from them.
 * A test builds lines with LinhaCodigoBarras, paints them through a real QPainter onto Gravador,
 * and gets back the filled rectangles its paint engine kept. These are compared with
 * padraoEsperado, which works out the interleaved 2 of 5 pattern on its own instead of asking the
 * drawing code. Nothing reaches a screen or a printer.
 */
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qwvcl/report/DesenhoCodigoBarras.h"
#include "qwvcl/report/DigitosBarCode.h"
#include "qwvcl/report/LinhaCodigoBarras.h"

namespace {

// A paint device that keeps every filled rectangle with its colour.
struct Retangulo {
  QRect r;
  QColor cor;
};

class MotorGravador : public QPaintEngine {
 public:
  // Claiming every feature keeps QPainter from emulating operations, which would turn them into
  // other calls than the ones recorded here.
  MotorGravador() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Qt flags just the parts of the state that changed, so the brush is read when it is marked and
  // cor_ holds its colour for the rectangles that follow.
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & QPaintEngine::DirtyBrush) cor_ = s.brush().color();
  }
  void drawRects(const QRect* rects, int n) override {
    for (int i = 0; i < n; ++i) gravados.push_back({rects[i], cor_});
  }
  // Rectangles may arrive with integer or floating coordinates; both overloads record, this one
  // after rounding.
  void drawRects(const QRectF* rects, int n) override {
    for (int i = 0; i < n; ++i) gravados.push_back({rects[i].toRect(), cor_});
  }
  // Pure virtual in QPaintEngine, so it must exist; pixmaps and polygons leave nothing in
  // gravados.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }
  std::vector<Retangulo> gravados;

 private:
  QColor cor_;
};

class Gravador : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &motor; }
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 10000;
      case PdmHeight: return 10000;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      // Qt divides this value by the same scale, so the ratio comes out as 1 and coordinates are
      // recorded unscaled.
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }
  // Mutable because paintEngine() is const but must hand out a pointer the painter can change.
  mutable MotorGravador motor;
};

std::vector<Retangulo> desenha(const std::vector<std::string>& linhas, const ColocacaoCodigoBarras& c,
                               bool grafica = true) {
  Gravador g;
  {
    // The inner block ends the painter before the rectangles are read and before the device it
    // paints on goes away.
    QPainter p(&g);
    DesenhaCodigosBarras(p, linhas, grafica, c);
  }
  return g.motor.gravados;
}

std::vector<Retangulo> barras(const std::vector<Retangulo>& todos) {
  std::vector<Retangulo> out;
  for (const auto& r : todos) {
    if (r.cor == QColor(Qt::black)) out.push_back(r);
  }
  return out;
}

const std::string kCodigo = "82840000001000100012345678901234567890123456";

// The widths of bars and spaces the symbol of `codigo` must have.
std::string padraoEsperado(const std::string& codigo) {
  static const char* padroes[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                    "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};
  std::string s = "NNNN";
  // Digits go in pairs: the first sets the bars, the second the spaces between them. "82" mixes
  // WNNWN and NWNNW into WNNWNNWNNW. The code must hold an even number of digits, or the second
  // index leaves the table.
  for (std::size_t k = 0; k < codigo.size(); k += 2) {
    for (int i = 0; i < 5; ++i) {
      s += padroes[codigo[k] - '0'][i];
      s += padroes[codigo[k + 1] - '0'][i];
    }
  }
  return s + "WNNN";
}

// The marker takes 9 characters, the code 44 and each coordinate 4. Coordinates are held within 0
// to 9999, so -3 is written 0000 and 12345 is written 9999. A coordinate that is not a number
// reads as 0 without losing the other.
TEST(LinhaCodigoBarras, SixtyOneCharactersBackAndForth) {
  const std::string linha = LinhaCodigoBarras(kCodigo, 105, 8);
  EXPECT_EQ(linha, "___CCB___" + kCodigo + "01050008");
  EXPECT_EQ(linha.size(), 61u);
  const auto lida = LerLinhaCodigoBarras(linha);
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->codigo, kCodigo);
  EXPECT_EQ(lida->x, 105);
  EXPECT_EQ(lida->y, 8);
  EXPECT_EQ(LinhaCodigoBarras(kCodigo, -3, 12345).substr(53), "00009999");
  const auto torta = LerLinhaCodigoBarras("___CCB___" + kCodigo + "01x50012");
  ASSERT_TRUE(torta);
  EXPECT_EQ(torta->x, 0);
  EXPECT_EQ(torta->y, 12);
  EXPECT_FALSE(LerLinhaCodigoBarras("PRIMEIRA LINHA TEXTO"));
}

TEST(DesenhoCodigoBarras, StartPairsInterleavedAndStop) {
  const auto linhas = std::vector<std::string>{"PRIMEIRA LINHA TEXTO", LinhaCodigoBarras(kCodigo, 100, 200)};
  const auto todos = desenha(linhas, ColocacaoCodigoBarras::pdf());
  // Bars and spaces alternate, starting with a bar; the PDF paints spaces white.
  const std::string esperado = padraoEsperado(kCodigo);
  ASSERT_EQ(todos.size(), esperado.size());
  int x = 100;
  for (std::size_t i = 0; i < todos.size(); ++i) {
    // A narrow element is 1 unit and a wide one 3. Each digit has two wide and three narrow, 9
    // units, so the symbol is 4 + 44 × 9 + 6 = 406 units wide.
    const int largura = esperado[i] == 'W' ? 3 : 1;
    EXPECT_EQ(todos[i].r, QRect(x, 200, largura, 50)) << i;
    EXPECT_EQ(todos[i].cor, i % 2 == 0 ? QColor(Qt::black) : QColor(Qt::white)) << i;
    x += largura;
  }
  // 4 + 22 × 10 + 4 elements; the symbol is 44 × 2 wide digits plus guards wide.
  EXPECT_EQ(esperado.size(), 228u);
}

// The altered code at the end still has 44 characters, so its letter alone is what makes it
// refused.
TEST(DesenhoCodigoBarras, OnlyGraphicPagesWithBarcodeLinesFromTheSecondOn) {
  const std::string linha = LinhaCodigoBarras(kCodigo, 0, 0);
  EXPECT_TRUE(desenha({linha}, ColocacaoCodigoBarras::pdf()).empty());  // the first line is never one
  EXPECT_TRUE(desenha({"x", linha}, ColocacaoCodigoBarras::pdf(), false).empty());
  EXPECT_EQ(barras(desenha({"x", linha, "y", linha}, ColocacaoCodigoBarras::pdf())).size(), 2u * 114);
  // A code that is not 44 digits draws nothing.
  EXPECT_TRUE(desenha({"x", LinhaCodigoBarras(kCodigo.substr(1) + "a", 0, 0)}, ColocacaoCodigoBarras::pdf()).empty());
}

TEST(DesenhoCodigoBarras, PrinterAndPreviewKeepThePlaceAtEveryScale) {
  const auto linhas = std::vector<std::string>{"x", LinhaCodigoBarras(kCodigo, 105, 208)};
  const std::string esperado = padraoEsperado(kCodigo);
  // Positions are scaled, shifted and cut to whole pixels: at 3.125, x is 105 × 3.125 + 40 = 368
  // and the base is 258 × 3.125 = 806. The wide bar is three times the already cut narrow one, so
  // the preview at 150 % has 1 and 3, not 1 and 4.
  const struct {
    ColocacaoCodigoBarras c;
    QPoint origem;
    int estreita, larga, base;
  } casos[] = {
      // printer at 300 and 600 dpi: sx = 3.125 / 6.25, shifted 40 pixels.
      {ColocacaoCodigoBarras::impressora(3.125, 3.125, 40), {368, 650}, 3, 9, 806},
      {ColocacaoCodigoBarras::impressora(6.25, 6.25, 40), {696, 1300}, 6, 18, 1612},
      // a printer below one pixel per unit keeps bars at least 1 and 3 wide
      {ColocacaoCodigoBarras::impressora(0.5, 0.5, 0), {52, 104}, 1, 3, 129},
      // preview at 100 % and 150 %, the picture placed at (20, 30)
      {ColocacaoCodigoBarras::previa(20, 30, 1.0, 1.0), {125, 238}, 1, 3, 288},
      {ColocacaoCodigoBarras::previa(20, 30, 1.5, 1.5), {177, 342}, 1, 3, 417},
  };
  for (const auto& c : casos) {
    const auto todos = desenha(linhas, c.c);
    const auto b = barras(todos);
    ASSERT_EQ(todos.size(), b.size()) << "spaces are only painted in the PDF";
    ASSERT_EQ(b.size(), 114u);
    EXPECT_EQ(b.front().r.topLeft(), c.origem);
    int x = c.origem.x();
    for (std::size_t i = 0; i < esperado.size(); ++i) {
      const int largura = esperado[i] == 'W' ? c.larga : c.estreita;
      if (i % 2 == 0) {
        const QRect& r = b[i / 2].r;
        EXPECT_EQ(r.left(), x) << i;
        EXPECT_EQ(r.width(), largura) << i;
        EXPECT_EQ(r.top(), c.origem.y());
        EXPECT_EQ(r.top() + r.height(), c.base);
      }
      // Unpainted spaces also move x on. Adding up whole widths, not rounding each position, keeps
      // the bars and spaces in exact proportion.
      x += largura;
    }
  }
}

}  // namespace
