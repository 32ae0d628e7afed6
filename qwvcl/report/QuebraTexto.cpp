/*
 * Splits a text at its line breaks and wraps each paragraph to a pixel width. QuebraTexto cuts out
 * the paragraphs, quebraParagrafo takes lines off the front of one until nothing is left, and cabe
 * measures how many characters fit each time. All three add to or serve a single list of lines, in
 * text order.
 */
#include "qwvcl/report/QuebraTexto.h"

#include "platform/base/Cp1252.h"
#include "platform/emf/GdiFontMetrics.h"

namespace {

// The widest beginning of `s` that fits, in characters (0 when none does).
std::size_t cabe(const std::string& s, int largura, const plat::emf::Font& fonte) {
  static const plat::emf::GdiFontMetrics metricas;
  const std::vector<int32_t> avancos = metricas.advances(fonte, plat::cp1252::toUtf8(s));
  // One advance per character: every Windows-1252 character is one UTF-16 unit.
  int soma = 0;
  std::size_t n = 0;
  // Stops before the character that would pass the width; an exact fit is still accepted.
  for (; n < avancos.size() && n < s.size(); ++n) {
    if (soma + avancos[n] > largura) break;
    soma += avancos[n];
  }
  return n;
}

void quebraParagrafo(std::string p, int largura, const plat::emf::Font& fonte, std::vector<std::string>& linhas) {
  if (p.empty()) {
    linhas.emplace_back();
    return;
  }
  while (!p.empty()) {
    const std::size_t n = cabe(p, largura, fonte);
    if (n >= p.size()) {
      linhas.push_back(p);
      return;
    }
    // A blank right after the part that fits breaks there too.
    std::size_t quebra = p.rfind(' ', n);
    std::string linha;
    // The blank must have a word before it, or leading blanks would yield an empty line. "ab cd"
    // with n = 2 breaks at index 2 into "ab" and "cd".
    if (quebra != std::string::npos && p.find_first_not_of(' ') < quebra) {
      linha = p.substr(0, quebra);
      linha.erase(linha.find_last_not_of(' ') + 1);
      const std::size_t resto = p.find_first_not_of(' ', quebra);
      p = resto == std::string::npos ? std::string() : p.substr(resto);
    } else {
      // Taking at least one character keeps the loop moving when not even the first one fits.
      const std::size_t k = n == 0 ? 1 : n;
      linha = p.substr(0, k);
      p = p.substr(k);
    }
    linhas.push_back(linha);
  }
}

}  // namespace

std::vector<std::string> QuebraTexto(const std::string& texto, int largura, const plat::emf::Font& fonte) {
  std::vector<std::string> linhas;
  std::size_t i = 0;
  while (true) {
    const std::size_t fim = texto.find_first_of("\r\n", i);
    quebraParagrafo(texto.substr(i, fim == std::string::npos ? std::string::npos : fim - i), largura, fonte, linhas);
    if (fim == std::string::npos) break;
    // CR LF is skipped as one break, while two equal breaks in a row leave an empty line between
    // them.
    i = fim + ((texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n') ? 2 : 1);
    if (i >= texto.size()) break;
  }
  return linhas;
}
