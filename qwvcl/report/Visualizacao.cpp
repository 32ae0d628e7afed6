/*
 * Holds the preview's calculations and texts as free functions that keep no state between calls.
 * Sizes and positions come from plain integers, labels and file names from strings, and the two
 * Confere functions answer by returning or throwing. Two local helpers serve them: one writes
 * tenths in Brazilian form, the other finds where a path's file name starts.
 */
#include "qwvcl/report/Visualizacao.h"

#include <cstdlib>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "qwvcl/report/ConfiguracaoEnvioRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"

namespace {

// Tenths as "1.234,5": thousands point, decimal comma, one decimal.
std::string milimetros(int decimos) {
  const bool negativo = decimos < 0;
  // Negating as long keeps the lowest int from overflowing where long is wider than int.
  const unsigned v = static_cast<unsigned>(negativo ? -static_cast<long>(decimos) : decimos);
  std::string inteiro = std::to_string(v / 10);
  // Points go in from the right, so the positions still to come don't move: 12345678 gives
  // "1234.567", then "1.234.567", and ends as "1.234.567,8". The sign is added apart, so -5 still
  // shows as "-0,5".
  for (int i = static_cast<int>(inteiro.size()) - 3; i > 0; i -= 3) inteiro.insert(static_cast<std::size_t>(i), ".");
  return (negativo ? "-" : "") + inteiro + "," + std::to_string(v % 10);
}

// Gives 0 for a path without separators, and the path's length when it ends in one.
std::size_t inicioNomeArquivo(const std::string& caminho) {
  const std::size_t barra = caminho.find_last_of("/\\");
  return barra == std::string::npos ? 0 : barra + 1;
}

}  // namespace

int FatorPassoTela(int larguraTela, int larguraPapel) {
  switch (larguraTela) {
    case 640: return -1;
    case 800: return 1;
    // A paper of exactly 2100 still counts as narrow and gives 4.
    case 1024: return larguraPapel > 2100 ? 3 : 4;
    default: return 1;
  }
}

TamanhoPaginaPreview CalculaZoomPreview(int larguraBase, int alturaBase, int zoom, int larguraCliente) {
  TamanhoPaginaPreview t;
  t.right = static_cast<int>(larguraBase / 100.0 * zoom);
  // Base 800 x 1000 at 100 % in a client width of 810: 800 is within 16 pixels of it, so the width
  // becomes 785 and the height, worked out from that new width, 981.
  if (std::abs(t.right - larguraCliente) < larguraBase / 100.0 + 8) t.right = larguraCliente - 25;
  // The test on the base width avoids a division by zero; the height is then 0.
  t.bottom = larguraBase > 0 ? static_cast<int>(static_cast<double>(t.right) / larguraBase * alturaBase) : 0;
  return t;
}

int PosicaoPaginaPreview(int cliente, int tamanho) {
  // For a page of 800, a client size of 810 leaves 5 on each side and the page is centred; 807
  // leaves 3, so it starts at the fixed 3.
  const int metade = (cliente - tamanho) / 2;
  return cliente >= tamanho && metade >= 4 ? metade : 3;
}

std::string TextoPapelPreview(int largura, int altura, bool vertical, bool modoTexto, bool frenteVerso) {
  std::string t = "Papel:  " + milimetros(largura) + " / " + milimetros(altura);
  t += vertical ? "  Vertical" : "  Horizontal";
  t += modoTexto ? "-Texto" : "-Gr\u00e1fico";
  if (frenteVerso) t += "/Frente e Verso";
  return t;
}

std::string FiltroGravacaoPreview(bool modoTexto) {
  return modoTexto ? "Formato QWR|*.QWR|Formato Rich Edit Text RTF|*.RTF|Formato HTML|*.HTM|Formato TXT|*.TXT|"
                     "Formato CSV (Planilhas)|*.CSV|Formato PDF|*.PDF"
                   : "Formato QWR|*.QWR|Formato EMF (Enhanced Meta File)|*.EMF|Formato PDF|*.PDF";
}

// The filter only offers formats, while the name may carry another extension, so the name itself
// is checked here. QWR and PDF pass in both modes.
void ConfereFormatoGravacao(const std::string& nome, bool modoTexto) {
  using F = QWReport::FormatoArquivo;
  const F f = QWReport::formatoPorNome(nome);
  if (!modoTexto && (f == F::rtf || f == F::txt || f == F::csv || f == F::html))
    throw plat::Exception("Imposs\u00edvel gravar neste formato quando relat\u00f3rio for em modo Gr\u00e1fico.");
  if (modoTexto && f == F::emf)
    throw plat::Exception("Imposs\u00edvel gravar neste formato quando relat\u00f3rio for em modo texto.");
}

void ConfereGrupoGravacao(std::size_t nomes, int paginas, int paginasPorArquivo) {
  // The test for a positive count comes first because it guards the division. 12 pages at 3 per
  // file need 4 names; when the whole report fits one file exactly, the number of names is not
  // looked at.
  if (paginasPorArquivo > 0 &&
      (nomes == static_cast<std::size_t>(paginas / paginasPorArquivo) || paginas == paginasPorArquivo))
    return;
  throw plat::Exception(
      "QWErroFinalATEN\u00c7\u00c3O: Gera\u00e7\u00e3o para Salvar em Grupo n\u00e3o foi bem sucedida. "
      "Diferen\u00e7a nos Nomes para Quantidades de P\u00e1ginas Geradas.");
}

// With "/tmp/x.pdf" chosen, the entry "a/rel1.v2.qwr" becomes "/tmp/rel1.PDF". The results keep
// the order of the list, and equal base names give equal results.
std::vector<std::string> NomesGrupoGravacao(const std::vector<std::string>& lista, const std::string& escolhido) {
  const std::size_t inicio = inicioNomeArquivo(escolhido);
  const std::string pasta = escolhido.substr(0, inicio);
  // A point that belongs to the folder, as in "/a.b/c", is no extension; the names then get none.
  const std::size_t ponto = escolhido.rfind('.');
  const std::string extensao =
      ponto == std::string::npos || ponto < inicio ? "" : plat::utf8::upper(escolhido.substr(ponto));
  std::vector<std::string> nomes;
  nomes.reserve(lista.size());
  for (const std::string& entrada : lista) {
    const std::size_t i = inicioNomeArquivo(entrada);
    // The search starts at the file name, so points in the entry's folder don't cut it short.
    const std::size_t p = entrada.find('.', i);
    const std::string base = entrada.substr(i, p == std::string::npos ? std::string::npos : p - i);
    nomes.push_back(pasta + base + extensao);
  }
  return nomes;
}

std::string CorpoEMailPreview(const std::string& titulo, const std::string& data, const ConfiguracaoEnvioRelatorio& c,
                              bool notaVisualizador) {
  std::string corpo = "Nome:" + titulo + "\r\n" + "Data:" + data + "\r\n" + "Software QW - " +
                      plat::utf8::upper(c.produtoEMail) + "\r\n";
  if (notaVisualizador && !c.enderecoVisualizador.empty()) {
    corpo += "Para abrir o relat\u00f3rio anexo utilize o programa " + c.programaVisualizador + ".\r\n";
    corpo += "Download do programa em: " + c.enderecoVisualizador + "\r\n";
  }
  return corpo;
}
