// Text mode of a report: the grid of rows of 16 pixels and columns of 5, the
// band and label positions in it, the text page buffer and the font commands.
#include <algorithm>
#include <cstdio>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/report/QWRComponentes.h"

namespace {

// Rows from 500 on (a Top of 8000 pixels or more) don't count towards a band's height, though
// their labels still enter its table.
constexpr int kLinhasBanda = 500;
// Opens each three-byte font command built by FormFontText.
constexpr char B = static_cast<char>(0xB0);

// The width of "W" in the label's font at a size: the one metrics provider.
int larguraW(const QWRLabel& l, int tamanho) {
  // The size goes into a copy, so the label keeps its own font. The result is at least 1 because
  // the layout divides by it.
  static const plat::emf::GdiFontMetrics metricas;
  QWRFontePlataforma f = l.Font;
  f.Size = tamanho;
  return std::max(1, metricas.textWidth(QWRFont::CriaFonte(f, f.Bold), "W"));
}

// Orders two keys byte by byte after case folding; when one is the beginning of the other, the
// shorter comes first. The keys are zero-padded numbers, so text order is also row order, then
// left order.
bool comparaChave(const QWRBand::EntradaLabel& a, const QWRBand::EntradaLabel& b) {
  const std::size_t n = std::min(a.chave.size(), b.chave.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = plat::cp1252::fold(static_cast<unsigned char>(a.chave[i]));
    const auto y = plat::cp1252::fold(static_cast<unsigned char>(b.chave[i]));
    if (x != y) return x < y;
  }
  return a.chave.size() < b.chave.size();
}

std::vector<QWRBand*> bandasDe(const QWidget* dono) {
  std::vector<QWRBand*> r;
  for (QWRComponente* c : QWRComponente::componentesDe(dono))
    if (auto* b = dynamic_cast<QWRBand*>(c)) r.push_back(b);
  return r;
}

}  // namespace

// The answer is six bytes long for every size: two commands of three bytes, or one command and
// three blanks for a size without its own case. Size 15 also changes the last byte of the first
// command.
std::string QWReport::FormFontText(int size, bool bold) {
  std::string r{B, bold ? 'G' : 'H', static_cast<char>(size == 15 ? 0xAE : 0xAF)};
  switch (size) {
    case 7: return r + std::string{B, 'M', static_cast<char>(0xAD)};
    case 10: return r + std::string{B, 'P', static_cast<char>(0xAD)};
    case 12: return r + std::string{B, 'P', static_cast<char>(0xAE)};
    case 15: return r + std::string{B, 'P', static_cast<char>(0xAC)};
    default: return r + "   ";
  }
}

// Turns the paper's pixel measures into whole rows and columns, dropping remainders: a left margin
// of 38 pixels gives 7 columns. It has to run before PreparaBandasLabelsTexto, which starts its
// columns at margemLeftColunas. The buffer gets ten rows more than the page.
void QWReport::CalculaGradeTexto() {
  linhasPorPagina = Paper().PaperHeightScreen() / alturaLinhaTexto;
  margemTopLinhas = Paper().MargemTopScreen() / alturaLinhaTexto;
  margemBottomLinhas = Paper().MargemBottomScreen() / alturaLinhaTexto;
  margemLeftColunas = Paper().MargemLeftScreen() / 5;
  margemRightColunas = Paper().MargemRightScreen() / 5;
  bufferTexto.assign(static_cast<std::size_t>(linhasPorPagina + 10), std::string());
  LimpaBufferTexto();
}

void QWReport::LimpaBufferTexto() {
  for (std::string& linha : bufferTexto) {
    // Blanks plus the terminator make each row exactly larguraLinhaTexto bytes, the length InsTxt
    // relies on for its bounds.
    linha.assign(static_cast<std::size_t>(larguraLinhaTexto - 1), ' ');
    linha.push_back('\0');
  }
}

// The pass with `primeira` on measures the bands and lays out every label. A later pass keeps
// those band sizes and lays out the enabled labels only, so that a disabled one no longer takes up
// columns. The first pass must come first, since it sets the numLabels checked below.
void QWReport::PreparaBandasLabelsTexto(bool primeira) {
  for (QWRBand* band : bandasDe(Owner())) {
    const std::vector<QWRLabel*> labels = band->labels();
    if (primeira) {
      int maiorLinha = -1;
      for (QWRLabel* l : labels)
        if (l->Top / 16 < kLinhasBanda) maiorLinha = std::max(maiorLinha, l->Top / 16);
      band->numLabels = static_cast<int>(labels.size());
      band->linhasFrame = (band->Frame.DrawTop() ? 1 : 0) + (band->Frame.DrawBottom() ? 1 : 0);
      // With labels at Top 20 and 50, Height 40 and one frame line, the last label row is 3, so
      // the band takes max(4, 2) + 1 = 5 rows and alturaTexto is 80.
      band->linhasTexto = std::max(maiorLinha + 1, band->Height / 16) + band->linhasFrame;
      band->alturaTexto = 16 * band->linhasTexto;
      band->alturaFrame = 16 * band->linhasFrame;
    }
    band->tabelaLabels.clear();
    for (QWRLabel* l : labels) {
      char chave[32];
      // Top 50 and Left 120 give "0003000120": labels sort by text row first, then from left to
      // right.
      std::snprintf(chave, sizeof chave, "%04ld%06ld", static_cast<long>(l->Top / 16), static_cast<long>(l->Left));
      band->tabelaLabels.push_back({chave, l->posicaoNoDono(), l});
    }
    // Repeated passes over neighbours keep equal keys in their order.
    std::stable_sort(band->tabelaLabels.begin(), band->tabelaLabels.end(), comparaChave);
    // A library never ends its process: the operation fails instead.
    if (static_cast<int>(band->tabelaLabels.size()) != band->numLabels)
      throw plat::Exception("QWErroFinalErro Fatal na montagem de Relat\u00f3rios.");

    auto& tab = band->tabelaLabels;
    auto conta = [&](std::size_t i) { return primeira || tab[i].label->Enabled; };
    for (std::size_t i = 0; i < tab.size(); ++i) {
      if (!conta(i)) continue;
      QWRLabel& l = *tab[i].label;
      // A reduced label is measured at size 7 and given three columns per character plus ten: 10
      // characters take 40 columns instead of 10.
      const bool reduz = l.Alignment == taLeftJustify && l.AutoSizeFonte && ModoTexto();
      const int f = reduz ? 3 : 1, a = reduz ? 10 : 0;
      const int w = larguraW(l, reduz ? 7 : l.Font.Size);
      l.topoTexto = (l.Top / 16) * 16;
      l.leftTexto = l.Left;
      l.linhaTexto = l.Top / 16;
      l.larguraCaracter = l.Width / w;
      l.larguraTexto = l.larguraCaracter * f + a;
      // The 6 equals the length of a FormFontText result; the starting column below leaves the
      // same room.
      l.espaco = 6 + l.larguraTexto;
      int inicio = margemLeftColunas + 6;

      int anterior = -1;
      // Finds the nearest earlier label that counts. Its linhaTexto is already fresh because the
      // table is walked in order.
      for (int j = static_cast<int>(i) - 1; j >= 0; --j)
        if (conta(static_cast<std::size_t>(j))) {
          anterior = j;
          break;
        }
      // The first label of a row carries the indentation from the band's left edge, both in its
      // own start and in its espaco, so the labels after it are shifted as well.
      if (anterior < 0 || tab[static_cast<std::size_t>(anterior)].label->linhaTexto != l.linhaTexto) {
        l.espaco += l.Left / 5;
        inicio += l.Left / 5;
      }
      std::size_t proximo = i + 1;
      while (proximo < tab.size() && !conta(proximo)) ++proximo;
      // The next label's row is worked out from Top, as its linhaTexto has not been set yet in
      // this pass.
      if (proximo < tab.size() && tab[proximo].label->Top / 16 == l.linhaTexto) {
        const int gap = tab[proximo].label->Left - l.Left - l.Width;
        const int antes = l.espaco;
        // The gap in pixels becomes characters. A negative gap (overlapping labels) shrinks espaco
        // but gives one column back; a gap too small for a character but over 6 pixels still gets
        // one. With w = 10, a gap of 8 adds 1 and a gap of -25 takes 1.
        l.espaco += gap / w;
        if (l.espaco < antes)
          ++l.espaco;
        else if (l.espaco == antes && gap > 6)
          ++l.espaco;
      }
      // Margin 4, w = 10, plain labels: the first at Left 50, Width 100 starts at 4 + 6 + 10 = 20
      // and has espaco 6 + 10 + 10 + 1 = 27 when the next is at Left 160; that one starts at 10 +
      // 27 = 37.
      l.colunaTexto = inicio;
      for (std::size_t j = 0; j < i; ++j)
        if (conta(j) && tab[j].label->linhaTexto == l.linhaTexto) l.colunaTexto += tab[j].label->espaco;
    }
  }
}

// The tables hold plain pointers to the labels; clearing them leaves the band sizes and label
// columns in place.
void QWReport::LiberaBandasLabelsTexto() {
  for (QWRBand* band : bandasDe(Owner())) band->tabelaLabels.clear();
}

// Writes over a row of the page buffer while a page is being prepared or when no recorded lines
// are given; otherwise patches one of the recorded lines. Positions outside the rows are ignored.
void QWReport::InsTxt(const std::string& texto, int linha, int coluna, std::vector<std::string>* linhasGravadas) {
  if (linha < 0 || coluna < 0) return;
  if (preparandoPagina || !linhasGravadas) {
    if (linha >= static_cast<int>(bufferTexto.size())) return;
    std::string& row = bufferTexto[static_cast<std::size_t>(linha)];
    // The row's terminator and what lies past it are never written.
    const int fim = larguraLinhaTexto - 1;
    for (std::size_t i = 0; i < texto.size() && coluna + static_cast<int>(i) < fim; ++i)
      row[static_cast<std::size_t>(coluna) + i] = texto[i];
    return;
  }
  if (linha >= static_cast<int>(linhasGravadas->size())) return;
  // The line is padded until it reaches past the new text, so replace overwrites in place and
  // never starts beyond its end.
  std::string row = (*linhasGravadas)[static_cast<std::size_t>(linha)] + std::string(30, ' ');
  if (row.size() < static_cast<std::size_t>(coluna) + texto.size())
    row.resize(static_cast<std::size_t>(coluna) + texto.size(), ' ');
  row.replace(static_cast<std::size_t>(coluna), texto.size(), texto);
  // Recorded lines carry no trailing blanks; for an all-blank row npos + 1 is 0 and the whole row
  // is erased.
  row.erase(row.find_last_not_of(' ') + 1);
  (*linhasGravadas)[static_cast<std::size_t>(linha)] = row;
}

// Draws a frame line in both forms: a pen line through the middle of the 16-pixel row on the
// canvas, and a row of dashes in the text page.
void QWReport::DesenhaFrameText(plat::emf::MetafileCanvas* canvas) {
  const int l = margemLeftColunas * 5;
  const int r = Paper().PaperWidthScreen() - margemRightColunas * 5;
  if (canvas && (!ModoTexto() || opcoes.preparoTela)) {
    canvas->setPen(plat::emf::Pen{0, 1, 0});
    canvas->moveTo(l, yAtual + 8);
    canvas->lineTo(r, yAtual + 8);
  }
  // One dash per 5 pixels between the margins. The floor of 0 matters because a negative count
  // cast to size_t would become a huge length.
  InsTxt(std::string(static_cast<std::size_t>(std::max(0, (r - l) / 5)), '-'), linhaTextoAtual, margemLeftColunas + 6);
}
