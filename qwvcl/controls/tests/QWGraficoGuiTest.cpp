// The chart: its scale, its border walk, its refusals and what it paints,
// read back from the rendered image.
#include <gtest/gtest.h>
#include <QImage>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "qwvcl/controls/QWGrafico.h"

namespace {

constexpr uint32_t kVermelho = 0x000000FF;  // Windows colours: 0x00BBGGRR
constexpr uint32_t kVerde = 0x0000FF00;
constexpr uint32_t kAzul = 0x00FF0000;
constexpr uint32_t kRoxo = 0x00800080;

QRgb rgb(uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

std::string mensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "(nada)";
}

// The smallest rectangle holding every pixel that is not the background.
QRect areaPintada(const QImage& img, QRgb fundo) {
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != fundo) r |= QRect(x, y, 1, 1);
  return r;
}

int pixelsDaCor(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
  return n;
}

TEST(QWGrafico, EscalaArredondaOIntervaloDosValores) {
  struct Caso {
    double maior, menor, escala;
  } casos[] = {
      {5, 0, 5},       {85, 0, 90},   {999, 0, 1000},  {12345, 0, 12400},
      {1234, 0, 1200}, {60, -25, 90}, {0, -999, 1000}, {1234567890123.0, 0, 1240000000000.0},
  };
  for (const Caso& c : casos) {
    QWGrafico g;
    g.SetNumCompara(1);
    g.SetNumItems(2);
    g.Valores(kVermelho, "a", 1, 1, c.maior);
    g.Valores(kVermelho, "b", 1, 2, c.menor);
    EXPECT_DOUBLE_EQ(g.DefineRoundValMax(), c.escala) << c.maior << " " << c.menor;
  }
}

TEST(QWGrafico, SomaPontosAndaPelaBordaNoSentidoHorario) {
  struct Caso {
    int passos, x, y;
  } casos[] = {{0, 5, 0}, {5, 10, 0}, {7, 10, 2}, {15, 10, 10}, {16, 9, 10}, {26, 0, 9}, {40, 5, 0}};
  for (const Caso& c : casos) {
    int x = -1, y = -1;
    QWGrafico::SomaPontos(0, 0, 10, 10, x, y, c.passos);
    EXPECT_EQ(x, c.x) << c.passos;
    EXPECT_EQ(y, c.y) << c.passos;
  }
}

TEST(QWGrafico, RecusaContagensEArgumentosForaDosLimites) {
  QWGrafico g;
  g.setObjectName("Graf1");
  g.SetNumItems(2);
  g.Valores(kVermelho, "x", 1, 2, 7);
  EXPECT_EQ(mensagemDe([&] { g.SetNumCompara(17); }),
            "'NumCompara' deve ser entre '1' e '16' em QWGr\u00e1fico: 'Graf1'");
  EXPECT_EQ(mensagemDe([&] { g.SetNumCompara(0); }),
            "'NumCompara' deve ser entre '1' e '16' em QWGr\u00e1fico: 'Graf1'");
  EXPECT_EQ(g.NumCompara(), 6);
  EXPECT_EQ(mensagemDe([&] { g.SetNumItems(49); }),
            "'NumItems' deve ser entre '1' e '48' para QWGr\u00e1fico: 'Graf1'");
  EXPECT_EQ(g.NumItems(), 2);
  EXPECT_EQ(mensagemDe([&] { g.Valores(kVermelho, "x", 7, 1, 99); }),
            "Argumento 'Compara' do m\u00e9todo 'Valores' em QWGrafico:'Graf1' deve ser entre '1' e "
            "'NumCompara'.");
  EXPECT_EQ(mensagemDe([&] { g.Valores(kVermelho, "x", 1, 3, 99); }),
            "Argumento 'Item' do m\u00e9todo 'Valores' em QWGrafico:'Graf1' deve ser entre '1' e "
            "'NumItems'.");
  EXPECT_DOUBLE_EQ(g.MaiorValor(), 7);  // the refusals left the table alone

  g.SetNumItems(48);
  EXPECT_EQ(mensagemDe([&] { g.Valores(kVermelho, "x", 1, 49, 1); }),
            "Argumento 'Item' do m\u00e9todo 'Valores' em QWGrafico:'Graf1' deve ser entre '1' e "
            "'NumItems'.");
  EXPECT_DOUBLE_EQ(g.MaiorValor(), 0);  // a new count cleared it
}

TEST(QWGrafico, MantemOTamanhoMinimo) {
  QWGrafico g;
  EXPECT_EQ(g.size(), QSize(260, 200));
  g.resize(300, 150);
  EXPECT_EQ(g.size(), QSize(300, 200));
  g.resize(100, 400);
  EXPECT_EQ(g.size(), QSize(260, 400));
}

TEST(QWGraficoGui, SemValoresOuPizzaImpossivelMostraSoOTexto) {
  struct Caso {
    const char* nome;
    QWGrafType tipo;
    int compara, itens;
    std::vector<double> valores;  // item by item of series 1
    bool pizzaImpossivel;
  } casos[] = {
      {"zeros", gtBar, 2, 3, {0, 0, 0}, false},
      {"zeros linhas", gtLines, 1, 2, {0, 0}, false},
      {"pizza 3x2", gtPie, 3, 2, {5, 7}, true},
      {"pizza com sinais", gtPie, 1, 3, {5, -2, 4}, true},
  };
  for (const Caso& c : casos) {
    QWGrafico g;
    g.SetCorFundo(0x0000FFFF);
    g.SetTipo(c.tipo);
    g.SetNumCompara(c.compara);
    g.SetNumItems(c.itens);
    for (int i = 0; i < static_cast<int>(c.valores.size()); ++i)
      g.Valores(kVermelho, "r", 1, i + 1, c.valores[static_cast<std::size_t>(i)]);
    const QImage img = g.Renderizar();
    const QRgb branco = qRgb(255, 255, 255);
    const QRect r = areaPintada(img, branco);
    ASSERT_FALSE(r.isEmpty()) << c.nome;                        // the text is there
    EXPECT_EQ(img.pixel(0, 0), branco) << c.nome;               // no frame
    EXPECT_EQ(pixelsDaCor(img, rgb(0x0000FFFF)), 0) << c.nome;  // no plot area
    EXPECT_EQ(pixelsDaCor(img, rgb(kVermelho)), 0) << c.nome;
    if (c.pizzaImpossivel) {
      EXPECT_GE(r.left(), 5) << c.nome;
      EXPECT_LT(r.top(), 15) << c.nome;
    } else {
      EXPECT_GE(r.left(), 20) << c.nome;
      EXPECT_GE(r.top(), 20) << c.nome;
    }
    EXPECT_LT(r.bottom(), 45) << c.nome;
  }
}

// Four comparisons of one item are four groups of one bar, all in the colour
// given with the first comparison, as tall as their values.
TEST(QWGraficoGui, BarrasTranspostasUsamACorDaPrimeiraComparacao) {
  QWGrafico g;
  g.resize(400, 300);
  g.SetNumItems(1);
  g.SetNumCompara(4);
  const uint32_t cores[] = {kVermelho, kVerde, kAzul, kRoxo};
  for (int k = 1; k <= 4; ++k) g.Valores(cores[k - 1], "L" + std::to_string(k), k, 1, 10.0 * k);
  const QImage img = g.Renderizar();
  EXPECT_EQ(pixelsDaCor(img, rgb(kVerde)), 0);
  EXPECT_EQ(pixelsDaCor(img, rgb(kAzul)), 0);
  EXPECT_EQ(pixelsDaCor(img, rgb(kRoxo)), 0);

  // The row with the most bars crossing it; each run's height at its middle.
  const QRgb vermelho = rgb(kVermelho);
  int melhorLinha = -1;
  std::vector<std::pair<int, int>> trechos;
  for (int y = img.height() - 1; y >= 0 && melhorLinha < 0; --y) {
    std::vector<std::pair<int, int>> t;
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) != vermelho) continue;
      if (!t.empty() && t.back().second == x - 1)
        t.back().second = x;
      else
        t.push_back({x, x});
    }
    if (t.size() == 4) {
      melhorLinha = y;
      trechos = t;
    }
  }
  ASSERT_GE(melhorLinha, 0) << "four bars not found";
  // Each bar's top lies on the grid line of its value (10, 20, 30, 40),
  // below the white outline.
  for (int k = 1; k <= 4; ++k) {
    const auto [de, ate] = trechos[static_cast<std::size_t>(k - 1)];
    const int x = (de + ate) / 2;
    int topo = melhorLinha;
    while (topo > 0 && img.pixel(x, topo - 1) == vermelho) --topo;
    int yTick = -1;
    for (int i = 0; i < g.NumTicks(); ++i)
      if (g.TickValor(i) == 10.0 * k) yTick = g.TickY(i);
    ASSERT_GE(yTick, 0) << k;
    EXPECT_EQ(topo, yTick + 2) << k;
  }
  // Equal widths.
  for (auto [de, ate] : trechos) EXPECT_EQ(ate - de, trechos[0].second - trechos[0].first);
}

TEST(QWGraficoGui, PizzaTranspostaPintaCadaFatiaNaSuaCor) {
  QWGrafico g;
  g.resize(400, 300);
  g.SetTipo(gtPie);
  g.SetNumItems(1);
  g.SetNumCompara(4);
  const uint32_t cores[] = {kVermelho, kVerde, kAzul, kRoxo};
  for (int k = 1; k <= 4; ++k) g.Valores(cores[k - 1], "L" + std::to_string(k), k, 1, 25);
  const QImage img = g.Renderizar();
  int pixels[4];
  for (int k = 0; k < 4; ++k) pixels[k] = pixelsDaCor(img, rgb(cores[k]));
  // Equal quarters, give or take the edges and the colour boxes of the labels.
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(pixels[k], pixels[0], pixels[0] / 10) << k;
  EXPECT_GT(pixels[0], 1000);
}

TEST(QWGraficoGui, PizzaMostraCadaRotuloEmVoltaDaPizza) {
  QWGrafico g;
  g.resize(700, 450);
  g.SetTipo(gtPie);
  g.SetNumItems(1);
  g.SetNumCompara(4);
  const uint32_t cores[] = {kVermelho, kVerde, kAzul, kRoxo};
  const double valores[] = {20.16, 30, 25, 24.84};
  for (int k = 1; k <= 4; ++k) g.Valores(cores[k - 1], "L" + std::to_string(k), k, 1, valores[k - 1]);
  const QImage img = g.Renderizar();
  // The pie's centre and radius from its pixels; each label's colour box
  // lies outside it, inside the chart.
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      for (uint32_t c : cores)
        if (img.pixel(x, y) == rgb(c)) sx += x, sy += y, ++n;
  ASSERT_GT(n, 1000);
  const double cx = sx / n, cy = sy / n, raio = std::sqrt(n / std::numbers::pi);
  for (uint32_t c : cores) {
    int fora = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) == rgb(c) && std::hypot(x - cx, y - cy) > raio + 4) ++fora;
    EXPECT_GT(fora, 4) << std::hex << c << ": no label box around the pie";
  }
}

TEST(QWGraficoGui, PercentuaisDaPizzaComVirgula) {
  EXPECT_EQ(QWGrafico::TextoFatia("Vendas", 20.16, 100), "Vendas=20,16%");
  EXPECT_EQ(QWGrafico::TextoFatia("", 1, 3), "33,33%");
}

// A red and a green bar, one comparison of two items, on a 300 × 260 chart.
void duasBarras(QWGrafico& g, double vermelha, double verde) {
  g.resize(300, 260);
  g.SetNumCompara(1);
  g.SetNumItems(2);
  g.Valores(kVermelho, "a", 1, 1, vermelha);
  g.Valores(kVerde, "b", 1, 2, verde);
}

TEST(QWGraficoGui, EixoDeValoresComMoldura) {
  QWGrafico g;
  duasBarras(g, 1230, -100);
  const QImage img = g.Renderizar();
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));  // the frame inverts the white
  ASSERT_GE(g.NumTicks(), 3);
  // Zero lies well above the x axis: an extra tick there carries the
  // smallest value.
  const int B = img.height() - 15 - 2 * g.font().pointSize();
  EXPECT_DOUBLE_EQ(g.TickValor(0), -100);
  EXPECT_EQ(g.TickY(0), B);
  EXPECT_DOUBLE_EQ(g.TickValor(1), 0);
  for (int i = 1; i < g.NumTicks(); ++i) {
    EXPECT_GT(g.TickValor(i), g.TickValor(i - 1));
    EXPECT_LT(g.TickY(i), g.TickY(i - 1));
  }
  // The scale (1300 for the range 1330) has its last step above the top,
  // with room for a tick at the top carrying the largest value.
  EXPECT_DOUBLE_EQ(g.TickValor(g.NumTicks() - 1), 1230);
  EXPECT_EQ(g.TickY(g.NumTicks() - 1), 15);

  g.SetBorda(false);
  EXPECT_EQ(g.Renderizar().pixel(0, 0), qRgb(255, 255, 255));
}

TEST(QWGraficoGui, ValoresNegativosPendemAbaixoDaLinhaZero) {
  QWGrafico g;
  duasBarras(g, 500, -500);
  const QImage img = g.Renderizar();
  // The zero tick; the green bar starts below it, the red one ends on it.
  int yZero = -1;
  for (int i = 0; i < g.NumTicks(); ++i)
    if (std::fabs(g.TickValor(i)) < 1e-6) yZero = g.TickY(i);
  ASSERT_GT(yZero, 15);
  QRect verde, vermelho;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) == rgb(kVerde)) verde |= QRect(x, y, 1, 1);
      if (img.pixel(x, y) == rgb(kVermelho)) vermelho |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(verde.isEmpty());
  ASSERT_FALSE(vermelho.isEmpty());
  EXPECT_GT(verde.top(), yZero);
  EXPECT_LT(vermelho.bottom(), yZero);
  EXPECT_NEAR(verde.height(), vermelho.height(), 2);
  // The ticks start at the smallest value, on the x axis.
  EXPECT_DOUBLE_EQ(g.TickValor(0), -500);
  EXPECT_EQ(g.TickY(0), img.height() - 15 - 2 * g.font().pointSize());
}

}  // namespace
