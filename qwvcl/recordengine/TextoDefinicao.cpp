#include "qwvcl/recordengine/TextoDefinicao.h"

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"

namespace qwre {

std::vector<std::string> partesPontoVirgula(std::string_view s) { return plat::split(s, ';'); }

int contarPartes(std::string_view s) {
  if (s.empty()) return 0;
  int partes = 1;
  plat::utf8::forEach(s, [&](char32_t c) {
    switch (c) {
      case U';': case U' ': case U',': case U'~': case U'\u00B4': case U'`': case U'\u00A8':
      case U'^':
        ++partes;
        break;
      default:
        break;
    }
  });
  return partes;
}

int digitosClassificacao(std::string_view formato) {
  int soma = 0;
  for (std::size_t i = 0; i < formato.size(); i += 2)
    if (formato[i] >= '0' && formato[i] <= '9') soma += formato[i] - '0';
  return soma;
}

int niveisClassificacao(std::string_view formato) {
  return static_cast<int>((formato.size() + 1) / 2);
}

bool apenasAlfanumericos(std::string_view s) {
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ok) return false;
  }
  return true;
}

std::string chaveNome(std::string_view s) { return plat::utf8::upper(s); }

}  // namespace qwre
