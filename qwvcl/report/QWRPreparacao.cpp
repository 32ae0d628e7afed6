// Preparation of a report: the passes over the data, the detail bands and
// their pagination, the page start with its fixed bands, the summary and the
// sub-reports.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>

#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// The 3D-light grey of shaded lines (the system colour of a default desktop).
constexpr uint32_t kCl3DLight = 0x00E3E3E3;
constexpr uint32_t kBranco = 0x00FFFFFF;

const plat::emf::GdiFontMetrics& metricas() {
  static const plat::emf::GdiFontMetrics m;
  return m;
}

// Disabled bands are included, so callers test Enabled. Bands of one type print in the order
// componentesDe returns them.
std::vector<QWRBand*> bandasDo(const QWReport& r, QWTpBandas tipo) {
  std::vector<QWRBand*> b;
  for (QWRComponente* c : QWRComponente::componentesDe(r.Owner()))
    if (auto* band = dynamic_cast<QWRBand*>(c); band && band->BandType() == tipo) b.push_back(band);
  return b;
}

std::vector<QWRImage*> imagensDe(const QWRComponente* pai) {
  std::vector<QWRImage*> r;
  for (QWRComponente* c : QWRComponente::componentesDe(pai->Owner()))
    if (auto* i = dynamic_cast<QWRImage*>(c); i && i->Parent() == pai) r.push_back(i);
  return r;
}

// The band's edges on the page: the margins, rounded to whole columns in
// text mode.
struct Bordas {
  int L, R;
};

}  // namespace

// The preparation's helpers: they work on the report's page state.
struct QWReport::Preparo {
  static Bordas bordas(const QWReport& r) {
    const QWPaper& p = r.Paper();
    // A text column is 5 screen units wide, so a left margin of 4 columns puts the edge at 20.
    if (r.ModoTexto()) return {r.margemLeftColunas * 5, p.PaperWidthScreen() - r.margemRightColunas * 5};
    return {p.MargemLeftScreen(), p.PaperWidthScreen() - p.MargemRightScreen()};
  }

  // Highlighted records print their labels bold for the band; the label's own
  // bold comes back afterwards.
  class Negrito {
   public:
    Negrito(QWReport& r, const QWReport::BandaDetalhe& d) {
      if (!(r.temDados && r.DataSource && r.DataSource->Destacado())) return;
      for (const auto& ld : d.labels) {
        antes_.emplace_back(ld.label, ld.label->Fonte.Bold());
        ld.label->Fonte.SetBold(true);
      }
    }
    // Being a destructor, this also runs when printing throws, so no label stays bold for the
    // following records.
    ~Negrito() {
      for (auto& [l, b] : antes_) l->Fonte.SetBold(b);
    }

   private:
    std::vector<std::pair<QWRLabel*, bool>> antes_;
  };

  // A frame with only some of its sides, in the style of another.
  static QWFrame ladosDe(const QWFrame& f, bool cima, bool baixo, bool esquerda, bool direita) {
    QWFrame r(nullptr);
    r.SetColor(f.Color());
    r.SetWidth(f.Width());
    r.SetStyle(f.Style());
    // A side is drawn only if it is both asked for and present in f, so this can take sides away
    // from a frame but never add one.
    r.SetDrawTop(cima && f.DrawTop());
    r.SetDrawBottom(baixo && f.DrawBottom());
    r.SetDrawLeft(esquerda && f.DrawLeft());
    r.SetDrawRight(direita && f.DrawRight());
    return r;
  }

  static void preencheFundo(QWReport& r, uint32_t cor, int L, int topo, int R, int baixo) {
    plat::emf::Brush b{cor, false};
    r.DefineBrush(b);
    // The colour is read back from b after DefineBrush, not from cor, so corPincel and the brush
    // set on the canvas agree.
    r.corPincel = b.color;
    r.canvasPagina->setBrush(b);
    r.canvasPagina->fillRect(plat::emf::Rect{L, topo, R, baixo});
  }

  // A title, header, footer or summary band in graphic mode at y.
  static void imprimeBandaGrafica(QWReport& r, QWRBand& b, int y) {
    // The order is background, images, labels, frame, each drawn over the one before. yAtual is
    // left alone: callers advance it themselves, because footers print at a y of their own.
    const Bordas e = bordas(r);
    preencheFundo(r, b.Color, e.L, y + 1, e.R, y + b.Height);
    for (QWRImage* i : imagensDe(&b)) r.PintaImagem(*i, e.L, y);
    r.PrintBandLabel(&b, e.L, y, e.R, y + b.Height, r.canvasPagina.get());
    r.DesenhaFrame(e.L, y, e.R, y + b.Height, b.Frame, r.canvasPagina.get());
  }

  static void linhaDeFrame(QWReport& r) {
    r.DesenhaFrameText(r.canvasPagina.get());
    // A text row is 16 screen units high. yAtual and linhaTextoAtual describe the same place and
    // have to move together here and in every text-mode step.
    r.yAtual += 16;
    ++r.linhaTextoAtual;
  }

  // A band by rows in text mode at the current y and row.
  static void imprimeBandaTexto(QWReport& r, QWRBand& b) {
    const Bordas e = bordas(r);
    if (b.Frame.DrawTop()) linhaDeFrame(r);
    r.PrintBandLabel(&b, e.L, r.yAtual, e.R, r.yAtual + b.alturaTexto, r.canvasPagina.get());
    // The frame rows are taken off because linhaDeFrame advances over them itself. A band of 64
    // with 32 of frame moves 16 for the top line, 32 here and 16 for the bottom line.
    r.yAtual += b.alturaTexto - b.alturaFrame;
    r.linhaTextoAtual += b.linhasTexto - b.linhasFrame;
    if (b.Frame.DrawBottom()) linhaDeFrame(r);
  }

  static void novaPagina(QWReport& r) {
    if (r.paginaAberta) {
      r.FinalizaPage();
      r.paginaAberta = false;
    }
    r.IniciaPageNew();
  }

  // The line-shading table of a band: one line per group of label tops within
  // 6 pixels, sorted by top, alternate lines shaded.
  static void constroiSombras(QWReport& r, QWRBand& b) {
    for (auto& e : r.sombrasLinhas) e = QWReport::SombraLinha{};
    for (QWRLabel* l : b.labels()) {
      if (!l->Enabled) continue;
      // A topo of 0 marks a free entry of the table, so a label at the very top of its band is
      // entered as 1.
      const int t = l->Top == 0 ? 1 : l->Top;
      QWReport::SombraLinha* escolhida = nullptr;
      for (auto& e : r.sombrasLinhas)
        if (e.topo != 0 && std::abs(e.topo - t) <= 6) {
          // The group's top drops to the smallest top that joins it, and later labels are compared
          // with that value. Tops 20 and 15 form one group at 15, which 21 may still join but 22
          // may not.
          if (t < e.topo || t == 1 || e.topo == 0) e.topo = t;
          e.altura = std::max(e.altura, l->Height);
          escolhida = &e;
          break;
        }
      if (!escolhida)
        for (auto& e : r.sombrasLinhas)
          if (e.topo == 0) {
            e.topo = t;
            e.altura = l->Height;
            escolhida = &e;
            break;
          }
      // escolhida stays null when the label fits no group and no entry is free; such a label gets
      // no line of its own.
      if (escolhida) escolhida->topoLabel = l->Top;
    }
    QSortQW(r.sombrasLinhas, 128, sizeof(QWReport::SombraLinha), offsetof(QWReport::SombraLinha, topo));
    int anterior = 0;
    for (auto& e : r.sombrasLinhas) {
      if (e.topo != anterior) {
        // The parity is not reset here, so the alternation runs on from one record to the next.
        // From the 2 set by IniciaPageNew, the first line makes it 3 and is shaded, the second
        // makes it 4 and is not. Free entries come with topo 0, equal to the initial anterior, and
        // do not count.
        ++r.paridadeLinha;
        if (r.paridadeLinha % 2 == 1) e.sombreia = true;
      }
      anterior = e.topo;
    }
  }

  static void sombreiaLabel(QWReport& r, QWRBand& b, QWRLabel& l, int L, int R) {
    b.Color = kBranco;
    r.corPincel = kBranco;
    r.canvasPagina->setBrush(plat::emf::Brush{kBranco, false});
    l.Color = kBranco;
    for (auto& e : r.sombrasLinhas) {
      if (e.topo == 0 || e.topo < l.Top) continue;
      // The stripe is drawn once per line of labels. bandaDetalheGrafica calls this for its labels
      // before printing any of them, otherwise a stripe would cover text already there.
      if (!e.desenhada) {
        e.desenhada = true;
        int deslocamento = std::min(e.topo - 1, e.topoLabel - 1);
        int h = e.altura + 2;
        // A line nearly as tall as the band shades the whole band: with a band of 20 and a label
        // of 16 the offset becomes 0 and the height 22, not 18.
        if (std::abs(e.altura - b.Height) <= 5) {
          deslocamento = 0;
          h = b.Height + 2;
        }
        const uint32_t cor = e.sombreia ? kCl3DLight : kBranco;
        r.canvasPagina->setBrush(plat::emf::Brush{cor, false});
        r.canvasPagina->setPen(plat::emf::Pen{cor, 1, 0});
        r.canvasPagina->rectangle(plat::emf::Rect{L, r.yAtual + deslocamento, R, r.yAtual + deslocamento + h});
        r.canvasPagina->setPen(plat::emf::Pen{});
        r.canvasPagina->setBrush(plat::emf::Brush{r.corPincel, false});
      }
      if (e.sombreia) {
        // The grey stays in b.Color after the return, and the continuation lines of the band take
        // their background from there.
        b.Color = kCl3DLight;
        r.corPincel = kCl3DLight;
        r.canvasPagina->setBrush(plat::emf::Brush{kCl3DLight, false});
        l.Color = kCl3DLight;
      }
      break;
    }
  }

  static void bandaDetalheGrafica(QWReport& r, QWReport::BandaDetalhe& d) {
    QWRBand& b = *d.band;
    const Bordas e = bordas(r);
    // The test is made once, not in a loop: a band taller than the free area of a fresh page is
    // printed there anyway instead of asking for pages forever.
    if (r.yAtual + b.Height > r.limiteInferior && r.paginaAberta) novaPagina(r);
    preencheFundo(r, b.Color, e.L, r.yAtual + 1, e.R, r.yAtual + b.Height);
    for (QWRImage* i : imagensDe(&b)) r.PintaImagem(*i, e.L, r.yAtual);
    if (r.opcoes.sombreiaLinhas) constroiSombras(r, b);

    // This object lives until the method returns, so the continuation lines and the held-back
    // labels are printed in bold as well.
    Negrito negrito(r, d);
    for (auto& ld : d.labels) {
      ld.linhas = 1;
      ld.altura = 1;
      if (r.opcoes.sombreiaLinhas && ld.label->Enabled) sombreiaLabel(r, b, *ld.label, e.L, e.R);
    }

    // A label with Tag 1234 marks where the band is cut. It and the labels with Tag 1235 are held
    // back and printed below the continuation lines; corte is the height from the cut to the
    // band's bottom.
    int corte = 0, topoCorte = 0;
    for (auto& ld : d.labels)
      if (ld.label->Tag == 1234) {
        corte = b.Height - ld.label->Top;
        topoCorte = ld.label->Top;
      }
    b.Height -= corte;

    for (auto& ld : d.labels)
      if (ld.label->Tag != 1234 && ld.label->Tag != 1235)
        r.PrintLabel(ld.label, e.L, r.yAtual, e.R, r.yAtual + b.Height, r.canvasPagina.get(), ld.linhas, ld.altura,
                     false, 1, b.Height);

    // topoBanda and alturaDesenhada describe the part of the band that lies on the current page,
    // for its frame; inteiro turns false once the band has been split.
    int topoBanda = r.yAtual, alturaDesenhada = b.Height;
    bool inteiro = true;
    r.yAtual += b.Height;

    int linhas = 1, alturaLinha = 1;
    for (auto& ld : d.labels) {
      linhas = std::max<int>(linhas, ld.linhas);
      alturaLinha = std::max<int>(alturaLinha, ld.altura);
    }
    alturaLinha += 2;
    for (int n = 2; n <= linhas; ++n) {
      r.paridadeLinha = 2;
      // corte is counted in so that the held-back labels still fit under whichever line turns out
      // to be the last.
      if (r.yAtual + alturaLinha + corte > r.limiteInferior) {
        // The part left on this page is framed without its bottom side, since the band goes on.
        // The measures then start over at the top of the new page.
        const QWFrame semBaixo = ladosDe(b.Frame, true, false, true, true);
        r.DesenhaFrame(e.L, topoBanda, e.R, topoBanda + alturaDesenhada, semBaixo, r.canvasPagina.get());
        novaPagina(r);
        topoBanda = r.yAtual;
        alturaDesenhada = 0;
        inteiro = false;
      }
      bool primeiro = true;
      for (auto& ld : d.labels) {
        QWRLabel& l = *ld.label;
        if (ld.linhas <= 1 || ld.linhas < n) continue;
        // The first label that has a line n fills the background across the whole band; filling
        // again for the next label would wipe out the text just printed.
        if (primeiro && (!r.ModoTexto() || r.opcoes.preparoTela))
          preencheFundo(r, b.Color, e.L, r.yAtual, e.R, r.yAtual + alturaLinha);
        primeiro = false;
        const int topo = l.Top;
        // The line is printed at yAtual itself, so the label's own offset in the band must not be
        // added. It is put back even when PrintLabel throws, because the next record prints with
        // the same label object.
        l.Top = 0;
        // These results are discarded: ld.linhas has to keep the count from the first pass, which
        // decides when the label ends.
        int16_t li = 1, al = 1;
        try {
          r.PrintLabel(&l, e.L, r.yAtual, e.R, r.yAtual + alturaLinha, r.canvasPagina.get(), li, al, true, n,
                       alturaLinha);
        } catch (...) {
          l.Top = topo;
          throw;
        }
        l.Top = topo;
        // Only on the label's last line is its bottom side drawn. alturaDesenhada does not include
        // this line yet, hence the added alturaLinha: with a top of 100, 20 drawn and a line of
        // 16, the side falls at 136, the bottom of the line.
        if (n == ld.linhas) {
          const QWFrame baixo = ladosDe(l.Frame, false, true, false, false);
          r.DesenhaFrame(e.L + l.Left, topoBanda + alturaLinha, e.L + l.Left + l.Width,
                         topoBanda + alturaDesenhada + alturaLinha, baixo, r.canvasPagina.get());
        }
      }
      r.yAtual += alturaLinha;
      alturaDesenhada += alturaLinha;
    }

    int maiorFundo = 0;
    bool temTrailer = false;
    for (auto& ld : d.labels) {
      QWRLabel& l = *ld.label;
      if (l.Tag != 1234 && l.Tag != 1235) continue;
      temTrailer = true;
      const int topo = l.Top;
      // The held-back labels keep their distances from the cut: with the cut at 40, a label at 45
      // prints 5 below yAtual.
      l.Top -= topoCorte;
      int16_t li = 1, al = 1;
      try {
        r.PrintLabel(&l, e.L, r.yAtual, e.R, r.yAtual + corte, r.canvasPagina.get(), li, al, false, 1, corte);
      } catch (...) {
        l.Top = topo;
        throw;
      }
      maiorFundo = std::max(maiorFundo, l.Top + l.Height);
      l.Top = topo;
    }
    // The position moves to the lowest bottom edge among these labels, not by corte.
    // alturaDesenhada is not increased, so the band's frame below closes above them.
    if (temTrailer) r.yAtual += maiorFundo;

    const QWFrame moldura = ladosDe(b.Frame, inteiro, true, true, true);
    r.DesenhaFrame(e.L, topoBanda, e.R, topoBanda + alturaDesenhada, moldura, r.canvasPagina.get());
  }

  static void bandaDetalheTexto(QWReport& r, QWReport::BandaDetalhe& d) {
    QWRBand& b = *d.band;
    const Bordas e = bordas(r);
    if (r.yAtual + b.alturaTexto > r.limiteInferior && r.paginaAberta) novaPagina(r);
    if (b.Frame.DrawTop()) linhaDeFrame(r);
    {
      Negrito negrito(r, d);
      for (auto& ld : d.labels) {
        ld.linhas = 1;
        ld.altura = 1;
        r.PrintLabel(ld.label, e.L, r.yAtual, e.R, r.yAtual + b.alturaTexto, r.canvasPagina.get(), ld.linhas, ld.altura,
                     false, 1, b.alturaTexto);
      }
    }
    r.yAtual += b.alturaTexto - b.alturaFrame;
    r.linhaTextoAtual += b.linhasTexto - b.linhasFrame;

    int linhas = 1;
    for (auto& ld : d.labels) linhas = std::max<int>(linhas, ld.linhas);
    for (int n = 2; n <= linhas; ++n) {
      if (r.yAtual + 16 > r.limiteInferior && r.paginaAberta) novaPagina(r);
      // The continuation prints one text row of the band, that of the last label in the list that
      // still has a line n.
      int linhaBanda = 0;
      for (auto& ld : d.labels)
        if (ld.linhas >= n) linhaBanda = ld.label->linhaTexto;
      for (auto& ld : d.labels) {
        QWRLabel& l = *ld.label;
        if (l.linhaTexto != linhaBanda) continue;
        const int topo = l.Top, topoTexto = l.topoTexto, linhaTexto = l.linhaTexto;
        // All three positions are cleared so that the label lands on the current row, and all
        // three are restored on both ways out.
        l.Top = l.topoTexto = l.linhaTexto = 0;
        int16_t li = 1, al = 1;
        // Labels on that row whose text has already ended are printed too, with -1 in place of a
        // line number.
        const int numero = (ld.linhas >= n && ld.linhas > 1) ? n : -1;
        try {
          r.PrintLabel(&l, e.L, r.yAtual, e.R, r.yAtual + 16, r.canvasPagina.get(), li, al, true, numero, 16);
        } catch (...) {
          l.Top = topo;
          l.topoTexto = topoTexto;
          l.linhaTexto = linhaTexto;
          throw;
        }
        l.Top = topo;
        l.topoTexto = topoTexto;
        l.linhaTexto = linhaTexto;
      }
      r.yAtual += 16;
      ++r.linhaTextoAtual;
    }
    if (b.Frame.DrawBottom()) linhaDeFrame(r);
  }

  static void imprimeBandaDetalhe(QWReport& r, QWReport::BandaDetalhe& d) {
    QWRBand& b = *d.band;
    if (b.ForceNewPage) {
      // The request is used up before the page is started, so it counts for one printing of the
      // band; a handler can set it again for a later record.
      b.ForceNewPage = false;
      novaPagina(r);
    }
    // Pages are opened by the first detail band that needs one. A report without details therefore
    // opens none here, and PrepareAux decides on nadaImpresso what to do then.
    if (!r.paginaAberta) r.IniciaPageNew();
    r.nadaImpresso = false;
    if (r.ModoTexto())
      bandaDetalheTexto(r, d);
    else
      bandaDetalheGrafica(r, d);
  }

  static void iniciaPaginaTexto(QWReport& r) {
    r.LimpaBufferTexto();
    // Rows count from 1 and y from 0: a top margin of 3 rows starts at row 4 and y = 48. In
    // general y is (row - 1) * 16.
    r.linhaTextoAtual = r.margemTopLinhas + 1;
    r.yAtual = r.margemTopLinhas * 16;
    r.limiteInferior = (r.linhasPorPagina - r.margemBottomLinhas) * 16;
    int ultimaLinha = r.linhasPorPagina - r.margemBottomLinhas;
    if (r.Frame.DrawTop()) linhaDeFrame(r);
    if (r.Frame.DrawBottom()) {
      // The bottom line of the report's frame is written now, on the last usable row, and the
      // position is then put back. The limit rises by one row so that no band overwrites it.
      const int y = r.yAtual, linha = r.linhaTextoAtual;
      r.linhaTextoAtual = ultimaLinha;
      r.yAtual = r.limiteInferior - 16;
      r.DesenhaFrameText(r.canvasPagina.get());
      r.yAtual = y;
      r.linhaTextoAtual = linha;
      r.limiteInferior -= 16;
      --ultimaLinha;
    }
    if (r.Spool()->numPaginas == 1)
      for (QWRBand* b : bandasDo(r, tbTitle))
        if (b->Enabled) imprimeBandaTexto(r, *b);
    for (QWRBand* b : bandasDo(r, tbHeader))
      if (b->Enabled) {
        imprimeBandaTexto(r, *b);
        // The header's request moves to novaPaginaForcada, which IniciaPageNew reads. Without
        // clearing it here every restarted page would ask for another one and that loop would not
        // end.
        r.novaPaginaForcada = b->ForceNewPage;
        b->ForceNewPage = false;
      }
    const int y = r.yAtual, linha = r.linhaTextoAtual;
    int somaAltura = 0, somaLinhas = 0;
    for (QWRBand* b : bandasDo(r, tbFooter))
      if (b->Enabled) {
        somaAltura += b->alturaTexto;
        somaLinhas += b->linhasTexto;
      }
    // The heights are summed first so that the footers, printed downwards, end exactly at the
    // limit. With last row 63, a limit of 1008 and footers of 2 and 1 rows, they start at row 61
    // and y = 960.
    r.yAtual = r.limiteInferior - somaAltura;
    r.linhaTextoAtual = ultimaLinha + 1 - somaLinhas;
    for (QWRBand* b : bandasDo(r, tbFooter))
      if (b->Enabled) {
        imprimeBandaTexto(r, *b);
        // Each footer lowers the limit by its height, so the detail bands stop above the whole
        // group.
        r.limiteInferior -= b->alturaTexto;
      }
    r.yAtual = y;
    r.linhaTextoAtual = linha;
  }
};

void QWReport::PrintBandLabel(QWRBand* band, int left, int top, int right, int bottom,
                              plat::emf::MetafileCanvas* canvas) {
  const int altura = ModoTexto() ? band->alturaTexto : band->Height;
  for (QWRLabel* l : band->labels()) {
    int16_t linhas = 1, alturaLinha = 1;
    PrintLabel(l, left, top, right, bottom, canvas, linhas, alturaLinha, false, 1, altura);
  }
}

void QWReport::IniciaPage() {
  // This event comes before NumeraPagina, so pages that a handler adds through InsertReport are
  // counted ahead of this one.
  if (OnInsertReport) OnInsertReport(this);
  NumeraPagina();
  paginaAberta = true;  // counted: an error from here on leaves it unwritten
  if (OnStartPage) OnStartPage(this);

  const QWPaper& p = Paper();
  const int w = std::max(1, p.PaperWidthScreen()), h = std::max(1, p.PaperHeightScreen());
  Spool()->figura.clear();
  canvasPagina = std::make_unique<plat::emf::MetafileCanvas>(w, h, metricas());
  yAtual = p.MargemTopScreen();
  corPincel = kBranco;
  canvasPagina->setBrush(plat::emf::Brush{kBranco, false});
  if (!ModoTexto() || opcoes.preparoTela) canvasPagina->fillRect(plat::emf::Rect{0, 0, w, h});
  const int mb = p.PaperHeightScreen() - p.MargemBottomScreen();
  limiteInferior = mb;
  DesenhaFrame(p.MargemLeftScreen(), p.MargemTopScreen(), p.PaperWidthScreen() - p.MargemRightScreen(), mb, Frame,
               canvasPagina.get());

  if (!ModoTexto()) {
    if (Spool()->numPaginas == 1)
      for (QWRBand* b : bandasDo(*this, tbTitle))
        if (b->Enabled) {
          Preparo::imprimeBandaGrafica(*this, *b, yAtual);
          yAtual += b->Height;
        }
    for (QWRBand* b : bandasDo(*this, tbHeader))
      if (b->Enabled) {
        Preparo::imprimeBandaGrafica(*this, *b, yAtual);
        yAtual += b->Height;
        novaPaginaForcada = b->ForceNewPage;
        b->ForceNewPage = false;
      }
    int soma = 0;
    for (QWRBand* b : bandasDo(*this, tbFooter))
      if (b->Enabled) soma += b->Height;
    // The footers are stacked upwards from the bottom margin as in text mode; yAtual is not
    // touched and stays below the headers, where the details begin.
    int y = limiteInferior - soma;
    for (QWRBand* b : bandasDo(*this, tbFooter))
      if (b->Enabled) {
        Preparo::imprimeBandaGrafica(*this, *b, y);
        y += b->Height;
        limiteInferior -= b->Height;
      }
  } else {
    Preparo::iniciaPaginaTexto(*this);
  }
  // The fixed bands must leave some room for details. paginaAberta is already true here, so the
  // clean-up in PrepareAux discounts the page when this is raised.
  if (yAtual >= limiteInferior) throw plat::Exception("Relat\u00f3rio '" + Titulo() + "' mal montado.");
}

void QWReport::IniciaPageNew() {
  novaPaginaForcada = false;
  IniciaPage();
  // A header that asked for a new page has the page just started closed as it is and another one
  // begun, until a page starts without such a request.
  while (novaPaginaForcada) {
    novaPaginaForcada = false;
    FinalizaPage();
    IniciaPage();
  }
  paginaAberta = true;
  paridadeLinha = 2;
}

void QWReport::ImprimeSummary(bool aberta) {
  if (cancelado) return;
  for (QWRBand* b : bandasDo(*this, tbSummary)) {
    if (!b->Enabled) continue;
    const int altura = ModoTexto() ? b->alturaTexto : b->Height;
    // A summary band that does not fit moves to a new page, which gets its headers and footers
    // from IniciaPage before the band is printed.
    if (yAtual + altura > limiteInferior && aberta) {
      FinalizaPage();
      IniciaPage();
    }
    if (ModoTexto()) {
      Preparo::imprimeBandaTexto(*this, *b);
    } else {
      Preparo::imprimeBandaGrafica(*this, *b, yAtual);
      yAtual += b->Height;
    }
  }
}

void QWReport::AddProgress(int n) {
  if (!progresso) return;
  progresso->avancar(n);
  progresso->escreverLinha("P\u00e1gina:" + std::to_string(Spool() ? Spool()->numPaginas : 0), false);
}

void QWReport::InsertReport(QWReport* sub) {
  sub->subRelatorio = true;
  sub->relatorioPai = this;
  sub->paper_.reset();
  // The sub-report works with a pointer to this report's paper, not a paper of its own, so this
  // report must stay alive while the sub-report uses it.
  sub->paperPai_ = &Paper();
  sub->PrinterSettings.SetPermiteFrenteVerso(PrinterSettings.PermiteFrenteVerso());
  sub->PrinterSettings.SetFrenteVerso(PrinterSettings.FrenteVerso());
  sub->SetPermiteModoTexto(PermiteModoTexto());
  sub->SetModoTexto(ModoTexto());
  sub->Colorido = Colorido;
  sub->opcoes.sombreiaLinhas = opcoes.sombreiaLinhas;
  sub->opcoes.preparoTela = opcoes.preparoTela;
  // Stays set after the sub-report ends; RefreshPageTotal then leaves numeroPagina alone instead
  // of restarting it.
  subRelatorioExecutado = true;
  sub->listaPaginas = listaPaginas;
  sub->FrenteVersoFolhaNumberFirst = FrenteVersoFolhaNumberFirst;
  sub->origemNumeroPagina = origemNumeroPagina;
  sub->Prepare();
  // The sub-report advanced its own counters, so they are copied back for the numbering to go on:
  // after 3 pages here and 2 there, the next page is the sixth. A cancelled sub-report cancels
  // this one too.
  cancelado = sub->cancelado;
  folhaSinalizada = sub->folhaSinalizada;
  versoFolha = sub->versoFolha;
  contaPaginas = sub->contaPaginas;
  contadorPaginas = sub->contadorPaginas;
}

void QWReport::Prepare() {
  const auto& fabrica = janelasRelatorio().progresso;
  std::unique_ptr<ProgressoRelatorio> janela = fabrica ? fabrica() : nullptr;
  if (!janela) {
    // No window to run under: the preparation runs at once, and nothing
    // interrupts it.
    PrepareAux(nullptr);
    return;
  }
  janela->iniciar("Prepara\u00e7\u00e3o de Relat\u00f3rios", Titulo());
  progresso = janela.get();
  // Declared after janela and therefore destroyed before it: progresso is cleared while the window
  // still exists, also when the preparation throws.
  struct Solta {
    QWReport& r;
    ~Solta() { r.progresso = nullptr; }
  } solta{*this};
  janela->executar([this] { PrepareAux(nullptr); });
}

void QWReport::PrepareAux(QObject*) {
  if (progresso) progresso->parar();
  const bool principal = !subRelatorio;
  // An error is kept here and rethrown at the very end, so that the clean-up below runs first.
  std::exception_ptr erro;
  try {
    if (principal) {
      spool.reset();
      cancelado = false;
      spool = std::make_unique<QWRPrinter>(this);
      spool->alturaTela = Paper().PaperHeightScreen();
      spool->larguraTela = Paper().PaperWidthScreen();
    }
    QWRPrinter& s = *Spool();
    s.menorTamanhoLabel = 12;
    // The counters start from the spool's, not from zero, so a sub-report carries on where its
    // parent stopped.
    contaPaginas = s.numPaginas;
    contadorPaginas = s.contadorPaginas;
    folhaSinalizada = s.folhaSinalizada;
    versoFolha = s.versoFolha;

    temImagens = labelsAngulo = false;
    for (QWRComponente* c : componentesDe(Owner())) {
      if (!ModoTexto() && dynamic_cast<QWRImage*>(c)) temImagens = true;
      if (auto* l = dynamic_cast<QWRLabel*>(c); l && l->Angulo() != 0) {
        if (ModoTexto())
          l->SetParent(nullptr);  // prints nowhere, and stays off its band
        else
          labelsAngulo = true;
      }
    }
    CalculaGradeTexto();
    linhaTextoAtual = 0;
    // The header is written only after the component scan because labelsAngulo is one of its
    // values, and only by the main report, since a sub-report adds its pages to the same spool.
    if (principal)
      s.GravaHeaderFile(Paper().PaperHeight(), Paper().PaperWidth(), Titulo(), ModoTexto(), Paper().Orientacao(),
                        PrinterSettings.FrenteVerso(), PrinterSettings.PermiteFrenteVerso(),
                        FrenteVersoFolhaNumberFirst, Paper().PaperSize() == tpDefinido, Paper().MargemLeft(),
                        Paper().MargemRight(), labelsAngulo, Paper().ReducaoAltura);
    labelsTotalPaginas.clear();
    if (principal) IniciaNumeracao();
    bandasDetalhe.clear();

    if (DataSource) {
      DataSource->Open(true);
      DataSource->First();
    }
    maisDados = temDados = imprimeRelatorio = true;
    nadaImpresso = true;
    paginaAberta = false;

    for (QWRComponente* c : componentesDe(Owner()))
      if (auto* l = dynamic_cast<QWRLabel*>(c)) l->AtualizaFonte();
    PreparaBandasLabelsTexto(true);

    for (QWRBand* b : bandasDo(*this, tbDetail)) {
      // The test precedes the insertion, so 100 bands are accepted and the next one raises; the
      // limit of 200 labels works the same way.
      if (bandasDetalhe.size() == 100) throw plat::Exception("Excedeu 100 Bandas tipo 'tbDetail' em " + Titulo());
      BandaDetalhe d;
      d.posicao = b->posicaoNoDono();
      d.band = b;
      for (QWRLabel* l : b->labels()) {
        if (d.labels.size() == 200) throw plat::Exception("Excedeu 200 QWRLabel por Banda em " + Titulo());
        d.labels.push_back(LabelDetalhe{l->posicaoNoDono(), l, 1, 1});
      }
      bandasDetalhe.push_back(std::move(d));
    }

    int64_t registros = 0;
    if (DataSource) {
      // Filter and highlighting both end up switched on again, with First called after the last
      // change, so the pass begins at the first record.
      if (DataSource->getFiltrado()) {
        DataSource->SetFiltrado(false);
        DataSource->First();
        DataSource->SetFiltrado(true);
        DataSource->First();
      }
      if (DataSource->GetDestacado()) {
        DataSource->SetDestacado(false);
        DataSource->First();
        DataSource->SetDestacado(true);
        DataSource->First();
      }
      registros = DataSource->CountReg();
      if (registros == 0) temDados = false;
    } else {
      temDados = false;
    }
    // Without a handler the data alone drives the loop. With one, the loop goes on while either
    // maisDados or temDados holds.
    if (!OnNeedData) maisDados = false;
    if (BeforePrint) BeforePrint(this, imprimeRelatorio);

    if (temDados && CountDetail == 0) CountDetail = static_cast<int>(registros);
    if (progresso) {
      progresso->definirFaixa(CountDetail);
      progresso->reiniciarTempos();
    }
    paridadeLinha = 2;

    while (imprimeRelatorio) {
      if (OnNeedData) OnNeedData(this, maisDados);
      // Tested before printing: with 3 records and no handler, Next reaches the end after the
      // third, temDados turns false and the fourth round leaves here with nothing printed.
      if (!maisDados && !temDados) break;
      if (progresso) {
        progresso->definirMaximo(CountDetail);
        if (progresso->passos() == 0) progresso->reiniciarTempos();
        AddProgress(1);
      }
      if ((maisDados || temDados) && !bandasDetalhe.empty()) {
        if (BeforeDetail) BeforeDetail(this);
        for (BandaDetalhe& d : bandasDetalhe)
          if (d.band->Enabled) Preparo::imprimeBandaDetalhe(*this, d);
      }
      if (temDados) {
        DataSource->Next();
        if (DataSource->Eof()) temDados = false;
      }
      // Interruption is checked once per record, after its bands. A cancelled run skips the
      // summary and leaves its last page open, which the clean-up discounts.
      if (progresso && progresso->interrompido()) cancelado = true;
      if (cancelado) break;
    }

    if (!cancelado) {
      // With PrintlEmpty a report without details still gets one page with its fixed bands and the
      // summary.
      if (nadaImpresso && PrintlEmpty) {
        IniciaPage();
        ImprimeSummary(true);
        FinalizaPage();
        paginaAberta = false;
      }
      if (!nadaImpresso) ImprimeSummary(paginaAberta);
      if (paginaAberta) {
        FinalizaPage();
        paginaAberta = false;
      }
    }
  } catch (...) {
    erro = std::current_exception();
  }

  // The clean-up runs on every way out; the first error is the one the
  // caller gets.
  auto guarda = [&](auto&& passo) {
    try {
      passo();
    } catch (...) {
      if (!erro) erro = std::current_exception();
    }
  };
  if (principal && spool) {
    // A page left open by an error never reached the spool: its totals
    // have nothing to redraw.
    if (paginaAberta) {
      // The page's number must come off the lists before numPaginas is decremented, since that
      // counter still holds it.
      for (QWRLabel* l : labelsTotalPaginas) std::erase(l->listaPaginas, std::to_string(spool->numPaginas));
      --spool->numPaginas;
    }
    guarda([&] {
      // Setting the flag first makes the call redraw at once; otherwise it could merely record a
      // request that no later page would serve.
      totaisPendentes = true;
      RefreshPageTotal();
    });
    // Repeated here because RefreshPageTotal does not reach its own clearing when a page read
    // fails.
    for (QWRLabel* l : labelsTotalPaginas) l->listaPaginas.clear();
    labelsTotalPaginas.clear();
    LiberaBandasLabelsTexto();
  }
  paginaAberta = false;
  if (progresso) progresso->fechar();
  if (DataSource) guarda([&] { DataSource->Close(); });
  if (principal) {
    bandasDetalhe.clear();
    bufferTexto.clear();
  }
  if (AfterPrint) guarda([&] { AfterPrint(this); });
  canvasPagina.reset();
  // A cancelled main report loses its spool only now, after AfterPrint, so the handler still finds
  // it. An error without cancellation leaves the spool in place.
  if (cancelado && principal) spool.reset();
  if (erro) std::rethrow_exception(erro);
}
