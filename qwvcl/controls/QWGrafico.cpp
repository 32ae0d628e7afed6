/*
 * Holds a table of values with labels and colours and draws it as bars, lines or a pie. The two
 * counts decide how the table is laid out, so they are set before Valores fills it; grupos,
 * porGrupo, valor and corSerie read it back by the same layout. paintEvent shows the image made by
 * Renderizar, and desenhar checks the data, draws the frame and hands the inner area to one of two
 * drawing methods. The axis ticks are kept in members while drawing, so that bars and points can
 * align with them.
 */
#include "qwvcl/controls/QWGrafico.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"

namespace {

constexpr double kZero = 9.9e-6;

QColor cor(uint32_t c) { return qwvcl::cores::corQt(c); }

int trunca(double v) { return static_cast<int>(std::trunc(v)); }

// Windows draws a line up to its end point, leaving the end point out; with
// the inverting modes a pixel drawn twice would come back, so the lines of
// the axes and grids (all horizontal or vertical) do the same here.
void linha(QPainter& p, int x1, int y1, int x2, int y2) {
  // Without this test the pull-back below would be 0 in both directions and a single pixel would
  // be drawn for an empty line.
  if (x1 == x2 && y1 == y2) return;
  // The end moves one pixel back towards the start: a line from 0 to 10 covers 0 to 9.
  const int dx = x2 > x1 ? -1 : (x2 < x1 ? 1 : 0);
  const int dy = y2 > y1 ? -1 : (y2 < y1 ? 1 : 0);
  p.drawLine(x1, y1, x2 + dx, y2 + dy);
}

// A text whose top left corner is at (x, y), on the given background.
void texto(QPainter& p, int x, int y, const std::string& t, uint32_t fundo) {
  const QString s = QString::fromStdString(t);
  const QFontMetrics fm(p.font());
  const QRect r(x, y, fm.horizontalAdvance(s), fm.height());
  // The callers usually have an inverting mode set; save and restore let the text be drawn plainly
  // and give them their mode, pen and brush back.
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.fillRect(r, cor(fundo));
  p.setPen(Qt::black);
  p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
  p.restore();
}

int larguraTexto(const QPainter& p, const std::string& t) {
  return QFontMetrics(p.font()).horizontalAdvance(QString::fromStdString(t));
}

// The Windows rectangle: the right and bottom edges are left out, the
// corners may come in any order.
void retangulo(QPainter& p, int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  if (r - l < 1 || b - t < 1) return;
  // drawRect's one-pixel outline reaches one pixel past the given size, hence the - 1: edges 10
  // and 20 paint columns 10 to 19.
  p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

// Every value of the table, series by series, folded into one from 0.
template <class Series, class Juntar>
double dobrar(const Series& series, Juntar juntar) {
  // Starting from 0 means the largest value is never below 0 and the smallest never above it, so
  // the axis range contains zero: values 10 to 30 give 30 and 0.
  double r = 0;
  for (const auto& s : series)
    for (double v : s.valores) r = juntar(r, v);
  return r;
}

}  // namespace

QWGrafico::QWGrafico(QWidget* owner) : QWidget(owner), corFundo_(vg.CorDesabilitado) {
  setMinimumSize(260, 200);
  resize(260, 200);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSize(8);
  setFont(f);
}

void QWGrafico::SetCorFundo(uint32_t c) {
  corFundo_ = c;
  update();
}
void QWGrafico::SetCorFundoGeral(uint32_t c) {
  corFundoGeral_ = c;
  update();
}
void QWGrafico::SetBorda(bool v) {
  borda_ = v;
  update();
}
void QWGrafico::SetTipo(QWGrafType t) {
  tipo_ = t;
  update();
}
void QWGrafico::SetLabelLeft(bool v) {
  labelLeft_ = v;
  update();
}
void QWGrafico::SetLabelLeftGrid(bool v) {
  labelLeftGrid_ = v;
  update();
}
void QWGrafico::SetLabelBottom(bool v) {
  labelBottom_ = v;
  update();
}
void QWGrafico::SetLabelBottomGrid(bool v) {
  labelBottomGrid_ = v;
  update();
}

void QWGrafico::SetNumCompara(int n) {
  if (n < 1 || n > MaxCompara) {
    throw plat::Exception("'NumCompara' deve ser entre '1' e '16' em QWGr\u00e1fico: '" + objectName().toStdString() +
                          "'");
  }
  numCompara_ = n;
  // The place of a value in the table depends on both counts, so the values, colours and labels
  // are dropped and must be given again.
  LimpaValores();
  update();
}

void QWGrafico::SetNumItems(int n) {
  if (n < 1 || n > MaxItems) {
    throw plat::Exception("'NumItems' deve ser entre '1' e '48' para QWGr\u00e1fico: '" + objectName().toStdString() +
                          "'");
  }
  numItems_ = n;
  LimpaValores();
  update();
}

void QWGrafico::Valores(uint32_t c, const std::string& label, int Compara, int Item, double v) {
  const std::string nome = objectName().toStdString();
  if (Compara < 1 || Compara > numCompara_) {
    throw plat::Exception("Argumento 'Compara' do m\u00e9todo 'Valores' em QWGrafico:'" + nome +
                          "' deve ser entre '1' e 'NumCompara'.");
  }
  if (Item < 1 || Item > numItems_) {
    throw plat::Exception("Argumento 'Item' do m\u00e9todo 'Valores' em QWGrafico:'" + nome +
                          "' deve ser entre '1' e 'NumItems'.");
  }
  const auto i = static_cast<std::size_t>(Item - 1);
  const auto k = static_cast<std::size_t>(Compara - 1);
  // With a single item the compared values are stored as if they were items of series 0, each with
  // its own label. For three compared values, grupos then answers 3 and porGrupo 1.
  if (numItems_ == 1) {
    series_[k].cor = c;
    series_[0].valores[k] = v;
    labels_[k] = label;
    return;
  }
  if (numCompara_ == 1) {
    // One series has one colour per item. The first MaxCompara colours use the series' colour
    // fields and the rest go to coresItens_; corSerie splits them at the same place.
    if (Item <= MaxCompara)
      series_[i].cor = c;
    else
      coresItens_[i] = c;
  } else {
    series_[k].cor = c;
  }
  series_[k].valores[i] = v;
  labels_[i] = label;
}

void QWGrafico::LimpaValores() {
  // Resets the whole arrays, not only the part in use, because the folds over the values run
  // through all of them.
  series_ = {};
  coresItens_ = {};
  for (std::string& l : labels_) l.clear();
}

double QWGrafico::MaiorValor() const {
  return dobrar(series_, [](double m, double v) { return std::max(m, v); });
}

double QWGrafico::MenorValor() const {
  return dobrar(series_, [](double m, double v) { return std::min(m, v); });
}

double QWGrafico::MaiorValorAbs() const {
  return dobrar(series_, [](double m, double v) { return std::max(m, std::fabs(v)); });
}

double QWGrafico::SomaValores() const { return dobrar(series_, std::plus<double>()); }

// Rounds the distance between the extremes to a few leading digits. 1234 has four digits, so two
// are dropped: "12" stays, the next digit 3 is below 4, and the result is 1200; 1250 becomes 1300.
// The result can be lower than the range itself, which the axis code allows for.
double QWGrafico::DefineRoundValMax() const {
  const double r = std::fabs(MaiorValor() - MenorValor());
  // Large enough for the longest double in fixed notation, which has 309 digits before the point.
  char buf[400];
  const auto fim = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0).ptr;
  const std::string s(buf, fim);
  const int n = static_cast<int>(s.size());
  // Digits dropped per length; past 12 digits three are kept, as from 6 on.
  static constexpr int kDescartar[] = {0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9};
  const int k = n <= 12 ? kDescartar[n] : n - 3;
  std::string mantidos = s.substr(0, static_cast<std::size_t>(n - k));
  double v = 0;
  std::from_chars(mantidos.data(), mantidos.data() + mantidos.size(), v);
  // Rounds up from 4 on, not from 5.
  if (k > 0 && s[static_cast<std::size_t>(n - k)] >= '4') v += 1;
  return v * std::pow(10.0, k);
}

// Walks count steps clockwise along the edge of the rectangle, starting at the middle of the top
// side, and returns the point in x and y. Each turn also makes a move, so every step is one pixel:
// with left 0, right 10 and top 0, five steps reach (10, 0) and the sixth gives (10, 1).
void QWGrafico::SomaPontos(int left, int top, int right, int bottom, int& x, int& y, int count) {
  x = left + (right - left) / 2;
  y = top;
  int direcao = 0;  // right, down, left, up
  for (int i = 0; i < count; ++i) {
    switch (direcao) {
      case 0:
        if (x + 1 > right) {
          direcao = 1;
          ++y;
        } else {
          ++x;
        }
        break;
      case 1:
        if (y + 1 > bottom) {
          direcao = 2;
          --x;
        } else {
          ++y;
        }
        break;
      case 2:
        if (x - 1 < left) {
          direcao = 3;
          --y;
        } else {
          --x;
        }
        break;
      default:
        if (y - 1 < top) {
          direcao = 0;
          ++x;
        } else {
          --y;
        }
        break;
    }
  }
}

int QWGrafico::grupos() const { return numItems_ == 1 && numCompara_ > 1 ? numCompara_ : numItems_; }
int QWGrafico::porGrupo() const { return numItems_ == 1 && numCompara_ > 1 ? 1 : numCompara_; }

// g and k count from 1. In the single-item layout k plays no part, because the values lie along
// series 0.
double QWGrafico::valor(int g, int k) const {
  if (numItems_ == 1 && numCompara_ > 1) return series_[0].valores[static_cast<std::size_t>(g - 1)];
  return series_[static_cast<std::size_t>(k - 1)].valores[static_cast<std::size_t>(g - 1)];
}

uint32_t QWGrafico::corSerie(int i) const {
  if (i <= MaxCompara) return series_[static_cast<std::size_t>(i - 1)].cor;
  return coresItens_[static_cast<std::size_t>(i - 1)];
}

QImage QWGrafico::Renderizar() const {
  // Drawn on an image first because the bitwise composition modes used by desenhar need a raster
  // target. A new QImage has undefined pixels; desenhar fills it all before anything else.
  QImage imagem(size(), QImage::Format_RGB32);
  QPainter p(&imagem);
  p.setFont(font());
  desenhar(p);
  return imagem;
}

void QWGrafico::paintEvent(QPaintEvent*) {
  const QImage imagem = Renderizar();
  QPainter p(this);
  p.drawImage(0, 0, imagem);
}

void QWGrafico::desenhar(QPainter& p) const {
  const int largura = width(), altura = height();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(0, 0, largura, altura, cor(corFundoGeral_));
  // The pen in "not merge": NOT (pen OR pixel).
  p.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination);
  // In this mode a white pen gives black lines, since NOT (white OR pixel) is 0 whatever lies
  // below.
  p.setPen(QPen(cor(corFundoGeral_), 0, Qt::SolidLine));
  p.setBrush(cor(corFundo_));

  const double maior = MaiorValor(), menor = MenorValor();
  // A pie shows the shares of one series, so it needs a count of 1 on one side and values that are
  // not of both signs; shares of a mixed sum would make no sense.
  if (tipo_ == gtPie && ((numCompara_ != 1 && numItems_ != 1) || (menor < -kZero && maior > kZero))) {
    texto(p, 5, 0, "N\u00e3o \u00e9 poss\u00edvel exibir.", corFundoGeral_);
    return;
  }
  // Both extremes are folded from 0, so both being near zero means that every value is.
  if (std::fabs(menor) <= kZero && std::fabs(maior) <= kZero) {
    texto(p, 20, 20, "N\u00e3o existem valores.", corFundoGeral_);
    return;
  }
  if (borda_) {
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    // Each side leaves out its end point, where the next one starts, so each corner is inverted
    // exactly once.
    linha(p, 0, 0, largura - 1, 0);
    linha(p, largura - 1, 0, largura - 1, altura - 1);
    linha(p, largura - 1, altura - 1, 0, altura - 1);
    linha(p, 0, altura - 1, 0, 0);
    p.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination);
  }
  int L = 15, T = 15, R = largura - 20, B = altura - 15;
  const int fonte = font().pointSize();
  // Room for the widest value label, estimated from the length of the rounded top: "1200" in 8
  // points takes 4 * 6 + 10 = 34 pixels.
  const int larguraRotulo = static_cast<int>(plat::floatToStr(DefineRoundValMax()).size()) * (fonte - 2) + 10;
  const int alturaRotulo = fonte * 2;
  if (tipo_ != gtPie) {
    if (labelLeft_) L += larguraRotulo;
    if (labelBottom_) B -= alturaRotulo;
  }
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.fillRect(QRect(L, T, R - L, B - T), cor(corFundo_));
  p.restore();
  if (tipo_ == gtPie)
    desenharPizza(p, L, T, R, B);
  else
    desenharBarrasLinhas(p, L, T, R, B);
}

void QWGrafico::desenharBarrasLinhas(QPainter& p, int L, int T, int R, int B) const {
  const int fonte = font().pointSize();
  const double maior = MaiorValor(), menor = MenorValor();
  const bool linhas = tipo_ == gtLines;

  // The value axis.
  int n = (B - T) / ((fonte + 2) * 3);
  if (n > 4) n = n / 2 * 2;
  if (n < 1) n = 1;
  numTicks_ = 0;
  const double topo = DefineRoundValMax();
  double span = std::fabs(maior - menor);
  // The rounded top may lie below or above the real range; taking the larger keeps both inside the
  // axis.
  if (span < topo) span = topo;
  const int H = B - T;
  // z is the height of the negative part, so the zero line lies at B - z.
  const int z = trunca(std::fabs(menor) / span * H);
  const double passo = topo / n;
  const int ps = trunca(passo / span * H);
  double v = 0;
  // Starts at the lowest multiple of passo that is not below the smallest value, so that zero
  // falls on a tick: with -250 and steps of 100 the first tick is -200.
  for (int i = trunca(std::fabs(menor) / passo); i > 0; --i) v -= passo;
  int yAnterior = B - 2;
  int inicioEixoX = L;

  auto desenhaTick = [&](double valorTick, int y) {
    // Ticks beyond MaxTicks are still drawn but not remembered, so topoDo cannot align values with
    // them.
    if (numTicks_ < MaxTicks) {
      tickValor_[static_cast<std::size_t>(numTicks_)] = valorTick;
      tickY_[static_cast<std::size_t>(numTicks_)] = y;
      ++numTicks_;
    }
    p.drawEllipse(QRect(L - 2, y - 2, 3, 3));
    // The axis is drawn in pieces between the tick marks, staying clear of them because the mode
    // combines with the pixels already there.
    if (y != B) linha(p, L, y + 2, L, yAnterior - 2);
    if (labelLeft_) {
      const std::string t = FormValor(plat::floatToStr(valorTick), 2, 0);
      texto(p, L - larguraTexto(p, t) - 10, y - fonte, t, corFundoGeral_);
    }
    // The zero line is drawn even without the grid; a tick on the bottom axis gets no grid line,
    // as the axis is there already.
    if (std::abs(y - B) > 1 && (labelLeftGrid_ || linhas || std::fabs(valorTick) < 9.9999e-7)) {
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      linha(p, L + 2, y, R, y);
      p.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination);
    }
    yAnterior = y;
  };

  bool ultimo = false;
  // With 0 to 1234 on 154 pixels, passo is 300 and the ticks lie 0, 37, 74, 112 and 149 pixels
  // above the bottom. The tick for 1500 would lie above the area and ends the loop.
  for (int i = 0; i < 2 * n && !ultimo; ++i) {
    // Both signs are truncated towards the zero line, so equal distances above and below it take
    // equal pixels.
    int y = v < -kZero ? B - z + trunca(std::fabs(v) / span * H) : B - z - trunca(v / span * H);
    double valorTick = v;
    if (i == 0) {
      // The smallest value gets a tick of its own at the bottom only if it is far enough from the
      // first regular one for the labels not to collide; otherwise the axis is just extended down.
      if (ps / 3 < B - y && fonte + 4 < B - y && y != B) {
        desenhaTick(menor, B);
        inicioEixoX = L + 2;
      } else if (y != B) {
        linha(p, L, y + 2, L, B);
      }
    }
    if (y < T) {
      // y + ps is about where the previous tick lies. With enough room between it and the top, a
      // last tick marks the largest value there; without it the axis simply runs to the top.
      if (ps / 3 < y + ps - T && fonte + 4 < y + ps - T) {
        y = T;
        valorTick = maior;
        ultimo = true;
      } else {
        linha(p, L, T, L, yAnterior - 2);
        break;
      }
    }
    desenhaTick(valorTick, y);
    v += passo;
  }
  linha(p, inicioEixoX, B, R, B);

  // Groups along the x axis.
  const int G = grupos(), K = porGrupo();
  const int e = (linhas ? R - L + 8 : R - L - 2) / (numItems_ * numCompara_);
  // Shifts the line chart so that its first group lies at L + 12, the same x the points below use.
  const int f = linhas ? e * K - 10 : 0;
  for (int g = 1; g <= G; ++g) {
    const int x = e * g * K + L - f + 2;
    linha(p, x, B, x, B + 5);
    if (labelBottomGrid_ || linhas) {
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      linha(p, x, B, x, T);
      p.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination);
    }
    if (labelBottom_) {
      const std::string& t = labels_[static_cast<std::size_t>(g - 1)];
      const int lt = larguraTexto(p, t);
      // A line chart centres the label under its point; in a bar chart x is the right end of the
      // group, so the label is centred in the space to its left.
      const int xt = linhas ? x - lt / 2 : x - e * K + (e * K - lt) / 2;
      texto(p, xt, B + 5 + (fonte + 2) / 2, t, corFundoGeral_);
    }
  }

  // A value equal to a tick lands on the tick's grid line.
  auto topoDo = [&](double val, int y0, bool barra) {
    // The tick's stored y is used instead of a new calculation because a tick moved to the top or
    // bottom edge need not lie where the proportion would put it.
    for (int t = 0; t < numTicks_; ++t) {
      if (std::fabs(val - tickValor_[static_cast<std::size_t>(t)]) < 9.99999e-6) {
        const int y = tickY_[static_cast<std::size_t>(t)];
        // A bar that ends on a positive tick starts one pixel lower and leaves the grid line
        // visible.
        return barra && tickValor_[static_cast<std::size_t>(t)] > 9.9999e-6 ? y + 1 : y;
      }
    }
    return y0 - trunca(val / span * H);
  };
  const int y0 = B - z;
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!linhas) {
    // Ten pixels of each group stay free as a gap: a 63-pixel group with one bar gives a width of
    // 53.
    const int w = (e * K - 10) / K;
    p.setPen(QPen(cor(corFundoGeral_), 0));
    for (int g = 1; g <= G; ++g) {
      for (int k = 1; k <= K; ++k) {
        const double val = valor(g, k);
        const int y1 = topoDo(val, y0, true);
        p.setBrush(cor(numCompara_ < 2 ? corSerie(g) : corSerie(k)));
        const int x1 = (g - 1) * e * K + L + (k - 1) * w + 7;
        // Negative bars start one pixel below the zero line and hang down from it. The extra
        // column on the right makes neighbouring bars of a group share an outline.
        retangulo(p, x1, val < 0 ? y0 + 1 : y0, x1 + w + 1, y1);
      }
    }
    return;
  }
  for (int k = 1; k <= K; ++k) {
    p.setPen(QPen(cor(corSerie(k)), 2));
    QPolygon pontos;
    for (int g = 1; g <= G; ++g) pontos << QPoint(L + 12 + (g - 1) * e * K, topoDo(valor(g, k), y0, false));
    p.drawPolyline(pontos);
  }
}

std::string QWGrafico::TextoFatia(const std::string& legenda, double parte, double total) {
  std::string percentual = Redondo(parte / total * 100, 2);
  std::replace(percentual.begin(), percentual.end(), '.', ',');
  return (legenda.empty() ? std::string() : legenda + "=") + percentual + "%";
}

QFont QWGrafico::FonteFatias() {
  // Readable on today's screens: the 5-point face of old Windows charts is
  // a smudge at 96 dots per inch.
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSize(8);
  return f;
}

void QWGrafico::desenharPizza(QPainter& p, int L, int T, int R, int B) const {
  int l = L + 50, t = T + 25, r = R - 50, b = B - 25;
  const int dx = r - l, dy = b - t;
  // Shrinks the longer side equally at both ends so that the pie is a centred circle.
  if (dx > dy) {
    l += (dx - dy) / 2;
    r -= (dx - dy) / 2;
  } else if (dy > dx) {
    t += (dy - dx) / 2;
    b -= (dy - dx) / 2;
  }
  const int cx = l + (r - l) / 2, cy = t + (b - t) / 2;
  // Labels go just outside the pie, whatever the chart's proportions.
  const int D = (r - l) / 2;
  const double total = SomaValores();
  const int G = grupos();
  // Reading series 0 alone is enough: both layouts a pie is allowed to have keep their values
  // there.
  auto fatia = [&](int i) { return series_[0].valores[static_cast<std::size_t>(i - 1)]; };

  std::array<uint32_t, MaxItems> cores{};
  bool iguais = true;
  for (int i = 1; i <= G; ++i) {
    cores[static_cast<std::size_t>(i - 1)] = corSerie(i);
    if (corSerie(i) != corSerie(1)) iguais = false;
  }
  // Without distinct colours the slices could not be told apart, so random ones are used. They are
  // drawn anew at each painting; a pie with one group also counts as having equal colours.
  if (iguais) {
    std::random_device semente;
    std::minstd_rand sorteio(semente());
    std::uniform_int_distribution<uint32_t> faixa(0, 65534);
    for (uint32_t& c : cores) c = faixa(sorteio);
  }

  const QFont pequena = FonteFatias();
  const int alturaRotulo = QFontMetrics(pequena).height();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(QPen(cor(corFundoGeral_), 0));
  // Slices run clockwise from the top, so the angle falls from 90 to -270. Values 1, 1 and 2 go
  // from 90 to 0, from 0 to -90, and from there back to the top.
  int h = 90;
  for (int i = 1; i <= G; ++i) {
    const double v = fatia(i);
    int fim = trunca(h - v / total * 360);
    // Slices too small to see are skipped with h unchanged, so the next one starts where they
    // would have.
    if (v / total < 0.001 || std::fabs(v) < 0.0099 || fim == h) continue;
    bool restoZero = true;
    for (int j = i + 1; j <= G; ++j) {
      if (std::fabs(fatia(j)) >= 0.0099) restoZero = false;
    }
    // The last slice with a value closes the circle and takes up the degrees lost by truncating
    // the others.
    const bool fecha = i == G || restoZero;
    if (fecha || fim < -270) fim = 90;
    const QColor corFatia = cor(cores[static_cast<std::size_t>(i - 1)]);
    p.setBrush(corFatia);
    // Counterclockwise from the end angle back to the start: Qt's angles
    // run the same way, in sixteenths of a degree.
    int inicioQt = fim, vao = h - fim;
    // A closing slice ends at 90 again: from -90 the difference is -180 and becomes 180. A single
    // slice gives 0 and becomes the full 360.
    if (vao <= 0) vao += 360;
    p.drawPie(QRect(l, t, r - l - 1, b - t - 1), inicioQt * 16, vao * 16);

    const std::string rotulo = TextoFatia(labels_[static_cast<std::size_t>(i - 1)], v, total);
    // The label needs the middle of the slice, so the closing end is counted as -270 here: from
    // -90 the middle is -180, the left side, whereas 90 would give 0, the right side.
    const int fimMeio = fecha ? -270 : fim;
    const int a = h + (fimMeio - h) / 2;
    const double rad = a * std::numbers::pi / 180.0;
    int ax = cx + static_cast<int>(std::floor(static_cast<float>(std::cos(rad)) * (D + 16)));
    int ay = cy - static_cast<int>(std::floor(static_cast<float>(std::sin(rad)) * (D + 16)));
    p.save();
    p.setFont(pequena);
    // Labels of the upper half sit above the point, off the pie.
    if (ay <= cy) ay -= alturaRotulo - 2;
    if (ax < cx) ax -= larguraTexto(p, rotulo);
    // Slices of three degrees or less get no label, as neighbouring labels would cover each other.
    if (std::abs(fimMeio - h) > 3) {
      // Two blanks on the slice's colour serve as the key in front of the text.
      texto(p, ax, ay, "  ", cores[static_cast<std::size_t>(i - 1)]);
      texto(p, ax + larguraTexto(p, "  ") + 4, ay, rotulo, corFundo_);
    }
    p.restore();
    h = fim;
  }
}
