/*
 * Builds the program path and the quoted arguments for Windows command lines; the two functions
 * share no state and can be called in either order.
 */
#include "server/tasks/fiscal/LinhaComandoAuxiliar.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/paths/PathMapper.h"

std::string caminhoAplicacaoAuxiliar(const std::filesystem::path& pastaPrograma, const std::string& aplicacao) {
  const std::filesystem::path programa = pastaPrograma / (aplicacao + ".exe");
  try {
    return plat::PathMapper::global().toWindows(programa);
  } catch (const plat::Exception&) {
    std::string caminho = programa.string();
    std::replace(caminho.begin(), caminho.end(), '/', '\\');
    return caminho;
  }
}

std::string entreAspasWindows(const std::string& valor) {
  std::string r = "\"";
  // Backslashes are held back until the next character shows whether they precede a quote: one
  // backslash and a quote come out as three backslashes and the quote.
  std::size_t barras = 0;
  for (char c : valor) {
    if (c == '\\') {
      ++barras;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    r.append(c == '"' ? 2 * barras + 1 : barras, '\\');
    barras = 0;
    r += c;
  }
  // Before the closing quote too.
  r.append(2 * barras, '\\');
  return r + "\"";
}
