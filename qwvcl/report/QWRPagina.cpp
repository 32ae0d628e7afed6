// The end of a page, the numbering of pages and sheets, and the redrawing
// of the labels that show totals once the totals are known.
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"

namespace {

// The range is 0xAA to 0xB2, so it includes 0xB0; preenchida tests for 0xB0 first because that one
// takes the next byte with it.
bool comando(unsigned char b) { return b >= 170 && b <= 178; }

// A row is filled when one of its bytes before the terminator is neither a
// blank nor a command byte. The letter that follows 0xB0 in a font command
// belongs to the command: a row of font commands and blanks is empty.
bool preenchida(const std::string& linha, int largura) {
  // The last of the largura columns is the terminator, hence largura - 1; the minimum keeps a
  // shorter row from being read past its end.
  const std::size_t n = std::min(linha.size(), static_cast<std::size_t>(largura - 1));
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(linha[i]);
    if (b == 0xB0) {
      ++i;
      continue;
    }
    if (b != ' ' && !comando(b)) return true;
  }
  return false;
}

// Blanks and control characters off both ends.
std::string apara(std::string s) {
  // The cast matters where char is signed: accented letters and command bytes would compare as
  // negative and be trimmed as if they were control characters.
  auto controle = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t fim = s.size();
  while (fim > 0 && controle(s[fim - 1])) --fim;
  std::size_t inicio = 0;
  while (inicio < fim && controle(s[inicio])) ++inicio;
  return s.substr(inicio, fim - inicio);
}

// NumeraPagina increments before a page is drawn, so counters start one below the first number: 5
// gives 4 and the first page becomes 5. Both 0 and 1 make it 1.
int primeiroMenosUm(int primeiro) { return primeiro == 0 ? 0 : primeiro - 1; }

}  // namespace

void QWReport::FinalizaPage() {
  QWRPrinter& s = *Spool();
  s.linhasTexto.clear();
  // This entry takes index 0, so in text mode row r of the page ends up at index r; for the same
  // reason an empty row below still adds an empty string.
  s.linhasTexto.emplace_back("PRIMEIRA LINHA TEXTO");
  if (ModoTexto()) {
    const std::string K = FormFontText(7, false);
    for (int r = 1; r <= linhasPorPagina + 9 && r < static_cast<int>(bufferTexto.size()); ++r) {
      const std::string& linha = bufferTexto[static_cast<std::size_t>(r)];
      if (!preenchida(linha, larguraLinhaTexto)) {
        s.linhasTexto.emplace_back();
        continue;
      }
      // linha refers to the buffer's own row, not to a copy, so what InsTxt puts there is part of
      // the text stored next.
      InsTxt(K, r, 0);
      s.linhasTexto.push_back(apara(linha.substr(0, static_cast<std::size_t>(larguraLinhaTexto - 1))));
    }
  } else {
    for (int i = 0; i < s.numTextosExtras; ++i)
      if (!s.textosExtras[i].empty()) s.linhasTexto.push_back(s.textosExtras[i]);
  }
  for (std::string& t : s.textosExtras) t.clear();
  s.numTextosExtras = 0;

  // The handler runs while the canvas is still open and before the images are painted; after
  // finish() nothing more can be added to this page.
  if (OnEndPage) OnEndPage(this);
  if (temImagens)
    for (QWRComponente* c : componentesDe(Owner()))
      if (auto* img = dynamic_cast<QWRImage*>(c); img && img->Parent() == this && img->Visible) PintaImagem(*img, 0, 0);

  s.figura = canvasPagina ? canvasPagina->finish() : std::vector<uint8_t>{};
  canvasPagina.reset();
  s.AddPage();
  paginaAberta = false;  // in the spool: a later error no longer discounts it

  if (paginaFigura) {
    auto& lista = *listaPaginas;
    // The list stays sorted and without duplicates, which lower_bound relies on: adding 3 to {2,
    // 5} gives {2, 3, 5}, and adding it again changes nothing.
    auto it = std::lower_bound(lista.begin(), lista.end(), contaPaginas);
    if (it == lista.end() || *it != contaPaginas) lista.insert(it, contaPaginas);
  }
  // This comes after AddPage so that the page just closed is in the spool when its totals are
  // redrawn.
  if (totaisPendentes) RefreshPageTotal();
}

void QWReport::IniciaNumeracao() {
  QWRPrinter& s = *Spool();
  s.numeroPagina = primeiroMenosUm(PageNumberFirst);
  s.numeroFolha = primeiroMenosUm(FolhaNumberFirst);
  s.folhaSinalizada = folhaSinalizada = s.numeroFolha;
  s.versoFolha = versoFolha = !FrenteVersoFolhaNumberFirst;
}

void QWReport::NumeraPagina() {
  QWRPrinter& s = *Spool();
  ++s.numPaginas;
  ++contaPaginas;
  ++s.contadorPaginas;
  ++contadorPaginas;
  ++s.numeroPagina;
  auto novaFolha = [&] {
    ++s.numeroFolha;
    ++folhaSinalizada;
  };
  if (!PrinterSettings.FrenteVerso()) {
    novaFolha();
    versoFolha = false;
  } else {
    // With FrenteVersoFolhaNumberFirst, page 1 gives w = 0, a front on a new sheet, and page 2
    // gives w = 1, the back of the same sheet. Without it page 1 is already a back, and the
    // numPaginas test below still gives it a sheet.
    const int w = FrenteVersoFolhaNumberFirst ? contaPaginas - 1 : contaPaginas;
    if (w % 2 == 0) {
      novaFolha();
      versoFolha = false;
      folhaSinalizada = -std::abs(folhaSinalizada);
    } else {
      if (s.numPaginas == 1) novaFolha();
      versoFolha = true;
      folhaSinalizada = std::abs(folhaSinalizada);
    }
  }
  // The spool keeps the sign, negative for a front in duplex. The report's own copy goes back to
  // positive, or the next increment would count towards zero: -3 would become -2.
  s.folhaSinalizada = folhaSinalizada;
  folhaSinalizada = std::abs(folhaSinalizada);
  s.versoFolha = versoFolha;
}

void QWReport::ResetaPageTotal() {
  QWRPrinter& s = *Spool();
  s.numeroPagina = primeiroMenosUm(PageNumberFirst);
  // Unlike IniciaNumeracao this restarts contadorPaginas too. numPaginas and contaPaginas run on,
  // so the choice of front or back in NumeraPagina is not disturbed.
  s.contadorPaginas = contadorPaginas = s.numeroPagina;
  s.numeroFolha = primeiroMenosUm(FolhaNumberFirst);
  s.folhaSinalizada = folhaSinalizada = s.numeroFolha;
  s.versoFolha = versoFolha = !FrenteVersoFolhaNumberFirst;
}

void QWReport::RefreshPageTotal() {
  // The first call only leaves a request; FinalizaPage calls again once the current page is in the
  // spool, and that call does the redrawing.
  if (!totaisPendentes) {
    totaisPendentes = true;
    return;
  }
  totaisPendentes = false;
  QWRPrinter& s = *Spool();
  const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  atualizandoTotais = true;
  const bool preparando = preparandoPagina;
  preparandoPagina = false;
  const int64_t posicao = s.posicao();
  const int linhaAntes = linhaTextoAtual;
  // Ends the refresh on every way out, a failed page read included.
  struct Fim {
    QWReport& r;
    QWRPrinter& s;
    int64_t posicao;
    bool preparando, cursor;
    int linha;
    ~Fim() {
      s.posiciona(posicao);
      r.atualizandoTotais = false;
      r.preparandoPagina = preparando;
      r.linhaTextoAtual = linha;
      r.paginaAtualizando = 0;
      if (cursor) QGuiApplication::restoreOverrideCursor();
    }
  } fim{*this, s, posicao, preparando, cursor, linhaAntes};

  static const plat::emf::GdiFontMetrics metricas;
  if (!labelsTotalPaginas.empty()) {
    for (int i = 1; i <= s.numPaginas; ++i) {
      const std::string pagina = std::to_string(i);
      for (QWRLabel* l : labelsTotalPaginas) {
        auto it = std::find(l->listaPaginas.begin(), l->listaPaginas.end(), pagina);
        if (it == l->listaPaginas.end()) continue;
        l->listaPaginas.erase(it);
        // The page is read again for each label, so a second label on the same page is drawn over
        // the figure the first one has already rewritten.
        s.GetPage(i);
        paginaAtualizando = i;
        const int w = std::max(1, s.larguraTela), h = std::max(1, s.alturaTela);
        plat::emf::MetafileCanvas canvas(w, h, metricas);
        // The stored figure is replayed into a new canvas at full page size and the label is
        // printed on top, at the rectangle and text row recorded for it.
        if (!s.figura.empty()) canvas.stretchMetafile(plat::emf::Rect{0, 0, w, h}, s.figura);
        linhaTextoAtual = l->linhaTextoGravada;
        int16_t linhas = 1, altura = 1;
        PrintLabel(l, l->retGravado[0], l->retGravado[1], l->retGravado[2], l->retGravado[3], &canvas, linhas, altura,
                   false, 1, l->alturaGravada);
        s.figura = canvas.finish();
        s.RegravaPagina();
      }
    }
  }
  for (QWRLabel* l : labelsTotalPaginas) l->listaPaginas.clear();
  labelsTotalPaginas.clear();
  if (!subRelatorio && !subRelatorioExecutado) s.numeroPagina = primeiroMenosUm(PageNumberFirst);
}
