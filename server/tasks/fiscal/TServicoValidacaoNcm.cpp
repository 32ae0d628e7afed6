/*
 * Answers whether a product code falls under one list of code prefixes and outside a second one.
 * The constructor normalises and sorts both lists; validarNcm normalises the code in the same way
 * and looks up its prefixes by binary search, first in the basket and then in the exceptions. The
 * two sides can be compared only because they share normalizar.
 */
#include "server/tasks/fiscal/TServicoValidacaoNcm.h"

#include <algorithm>
#include <initializer_list>

namespace {

// "1006.40.00" becomes "10064000". Other characters stay, so a code with a letter in front matches
// no prefix.
std::string normalizar(const std::string& ncm) {
  std::string s;
  for (char c : ncm)
    if (c != '.' && c != '-' && c != ' ') s += c;
  return s;
}

std::vector<std::string> lista(std::initializer_list<const char*> entradas) {
  std::vector<std::string> l;
  for (const char* e : entradas) l.push_back(normalizar(e));
  // temPrefixo uses binary_search, which needs sorted input; sorting here lets the entries below
  // stand in any order.
  std::sort(l.begin(), l.end());
  return l;
}

// The longest prefix of at least two characters is tried first; any match
// answers.
bool temPrefixo(const std::vector<std::string>& l, const std::string& codigo) {
  // Stopping at 2 keeps the unsigned counter from wrapping and skips codes that are too short. For
  // "07095100" the exceptions are tried with 8, 7 and 6 characters before "07095" matches.
  for (std::size_t n = codigo.size(); n >= 2; --n)
    if (std::binary_search(l.begin(), l.end(), codigo.substr(0, n))) return true;
  return false;
}

}  // namespace

// The length of an entry sets its reach: "06" covers a whole chapter, "1902.1" every code that
// begins with 19021, and eight digits a single code. An entry of one character would never match,
// because temPrefixo stops at two.
TServicoValidacaoNcm::TServicoValidacaoNcm()
    : ListaCestaBasica(lista({
          // rice
          "1006.20",
          "1006.30",
          "1006.40.00",
          // milk and dairy
          "0401.10.10",
          "0401.10.90",
          "0401.20.10",
          "0401.20.90",
          "0401.40.10",
          "0401.50.10",
          "0402.10.10",
          "0402.10.90",
          "0402.21.10",
          "0402.21.20",
          "0402.29.10",
          "0402.29.20",
          "0405.10.00",
          "1517.10.00",
          "1901.10.10",
          "1901.10.90",
          "2106.90.90",
          // cheese
          "0406.10.10",
          "0406.10.90",
          "0406.20.00",
          "0406.90.10",
          "0406.90.20",
          "0406.90.30",
          // flours and cereals
          "1101.00.10",
          "1102.20.00",
          "1102.90.00",
          "1103.13.00",
          "1104.12.00",
          "1104.19.00",
          "1104.22.00",
          "1104.23.00",
          "1106.20.00",
          // oil, sugar, pasta and bread
          "1513.21.20",
          "1701.14.00",
          "1701.99.00",
          "1901.20.10",
          "1901.20.90",
          "1901.90.90",
          "1902.1",
          "1902.19.00",
          "1903.00.00",
          "1905.90.90",
          // bovine meat
          "02.01",
          "02.02",
          "0206.10.00",
          "0206.2",
          "0210.20.00",
          // swine meat
          "02.03",
          "0206.30.00",
          "0206.4",
          "0209.10",
          "0210.1",
          // ovine and caprine meat
          "02.04",
          "0210.99.20",
          "0210.99.90",
          // poultry
          "02.07",
          "0206.80.00",
          "0206.90.00",
          "0209.90.00",
          "0210.99.1",
          // fish
          "03.02",
          "03.03",
          "03.04",
          // vegetables
          "07.01",
          "07.02.00.00",
          "07.03",
          "07.04",
          "07.05",
          "07.06",
          "0707.00.00",
          "07.08",
          "07.09",
          "07.10",
          "07.14",
          // fruits
          "08.03",
          "08.04",
          "08.05",
          "08.06",
          "08.07",
          "08.08",
          "08.09",
          "08.10",
          "08.11",
          "0801.1",
          // others
          "06",
          "09.01",
          "09.03",
          "2101.1",
          "0407.2",
          "0713.33.19",
          "0713.33.29",
          "0713.33.99",
          "0713.35.90",
          "2501.00.20",
          "2501.00.90",
      })),
      ListaExcessoes(lista({
          "0207.43.00", "0207.53.00", "0302.1", "0302.3",     "0302.51.00", "0302.52.00", "0302.53.00",
          "0302.9",     "0303.1",     "0303.4", "0303.63.00", "0303.64.00", "0303.65.00", "0303.9",
          "0304.4",     "0304.5",     "0304.7", "0304.8",     "0304.9",     "0709.5",     "0710.80.00",
      })) {}

bool TServicoValidacaoNcm::validarNcm(const std::string& ncm) const {
  const std::string codigo = normalizar(ncm);
  if (codigo.size() <= 1) return false;
  if (!temPrefixo(ListaCestaBasica, codigo)) return false;
  // An exception wins over the basket whatever the lengths of the two prefixes: 0302.13.00 is in
  // the basket through 0302 but is refused through 03021, while 1006.30.21 meets no exception and
  // is accepted.
  return !temPrefixo(ListaExcessoes, codigo);
}
