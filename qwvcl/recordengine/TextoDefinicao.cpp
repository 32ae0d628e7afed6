/*
 * Splits field lists by asking DesmStr for one numbered part after another, tests names for plain
 * letters and digits, and upper-cases them for lookups.
 */
#include "qwvcl/recordengine/TextoDefinicao.h"

#include "platform/base/Utf8.h"
#include "qwvcl/util/Utilqw.h"

namespace qwre {

std::vector<std::string> partesPontoVirgula(std::string_view s) {
  std::vector<std::string> partes;
  bool mais = false;
  int n = 0;
  do {
    partes.push_back(DesmStr(s, n++, mais));
  } while (mais);
  return partes;
}

// An empty text passes; an accented letter fails.
bool apenasAlfanumericos(std::string_view s) {
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ok) return false;
  }
  return true;
}

std::string chaveNome(std::string_view s) { return plat::utf8::upper(s); }

}  // namespace qwre
