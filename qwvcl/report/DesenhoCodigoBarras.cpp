/*
 * Draws Interleaved 2 of 5 barcodes over a page that is already painted. Each line after the first
 * is parsed, checked for 44 digits and drawn as a start guard, 22 digit pairs and an end guard.
 * The placement settles the starting corner, element widths and height once per symbol; after that
 * a running x position carries the drawing to the right.
 */
#include "qwvcl/report/DesenhoCodigoBarras.h"

#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

#include "qwvcl/report/LinhaCodigoBarras.h"

namespace {

// N narrow, W wide; bar and space alternate, starting with a bar.
constexpr const char* kPadroes[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                      "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};
constexpr const char* kInicio = "NNNN";
constexpr const char* kFim = "WNNN";

// Drops the fraction towards zero, so positions and widths are whole pixels.
int trunc(double v) { return static_cast<int>(std::trunc(v)); }

class Simbolo {
 public:
  Simbolo(QPainter& painter, const ColocacaoCodigoBarras& c, int x, int y) : painter_(painter), c_(c) {
    using Saida = ColocacaoCodigoBarras::Saida;
    switch (c.saida) {
      case Saida::Impressora:
        x_ = trunc(x * c.sx + c.left);
        topo_ = trunc(y * c.sy);
        // At least one pixel, so that a small scale does not make narrow bars vanish.
        estreita_ = std::max(1, trunc(1.0 * c.sx));
        // A wide element is never under three narrow ones. At sx 2.5 narrow is 2 and wide 7; at sx
        // 0.3 they are 1 and 3.
        larga_ = std::max(trunc(3.0 * c.sx), 3 * estreita_);
        base_ = trunc(topo_ + 50 * c.sy);
        break;
      case Saida::Previa:
        x_ = trunc(c.left + x * c.sx);
        topo_ = trunc(c.top + y * c.sy);
        // Widths do not follow sx here: only the position and the height scale, and a symbol
        // always takes 406 pixels across.
        estreita_ = 1;
        larga_ = 3;
        base_ = trunc(topo_ + 50 * c.sy);
        break;
      case Saida::Pdf:
        x_ = x;
        topo_ = y;
        estreita_ = 1;
        larga_ = 3;
        base_ = y + 50;
        break;
    }
  }

  void elemento(char largura, bool barra) {
    const int w = largura == 'W' ? larga_ : estreita_;
    const QRect r(x_, topo_, w, base_ - topo_);
    if (barra) {
      painter_.fillRect(r, Qt::black);
    } else if (c_.saida == ColocacaoCodigoBarras::Saida::Pdf) {
      painter_.fillRect(r, Qt::white);
    }
    // Spaces advance too, even where nothing is painted for them, so the order of calls decides
    // where each bar falls.
    x_ += w;
  }

  void guarda(const char* padrao) {
    for (int i = 0; i < 4; ++i) elemento(padrao[i], i % 2 == 0);
  }

  // The first digit is carried by the five bars and the second by the spaces between them. For 0
  // and 1, "NNWWN" and "WNNNW" come out as N W N N W N W N N W.
  void par(int a, int b) {
    for (int i = 0; i < 5; ++i) {
      elemento(kPadroes[a][i], true);
      elemento(kPadroes[b][i], false);
    }
  }

 private:
  QPainter& painter_;
  const ColocacaoCodigoBarras& c_;
  int x_ = 0;
  int topo_ = 0;
  int estreita_ = 1;
  int larga_ = 3;
  int base_ = 0;
};

}  // namespace

ColocacaoCodigoBarras ColocacaoCodigoBarras::impressora(double sx, double sy, double l) {
  return {Saida::Impressora, sx, sy, l, 0};
}

ColocacaoCodigoBarras ColocacaoCodigoBarras::previa(double lp, double tp, double sx, double sy) {
  return {Saida::Previa, sx, sy, lp, tp};
}

ColocacaoCodigoBarras ColocacaoCodigoBarras::pdf() { return {}; }

void DesenhaCodigosBarras(QPainter& painter, const std::vector<std::string>& linhas, bool paginaGrafica,
                          const ColocacaoCodigoBarras& colocacao) {
  if (!paginaGrafica || linhas.size() < 2) return;
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    const auto codigo = LerLinhaCodigoBarras(linhas[i]);
    if (!codigo) continue;
    const std::string& d = codigo->codigo;
    // The digits index kPadroes directly and are taken two at a time, so other characters or an
    // odd count must not get past here.
    if (d.size() != 44 || !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    Simbolo s(painter, colocacao, codigo->x, codigo->y);
    s.guarda(kInicio);
    for (std::size_t k = 0; k < 44; k += 2) s.par(d[k] - '0', d[k + 1] - '0');
    s.guarda(kFim);
  }
}
