/*
 * Checks and formats state registration numbers. ValInscEstadual cleans the text, settles empty
 * and non-digit input, and hands the rest to conferir, which pads short forms, checks the length,
 * decides all-zero numbers and only then wraps the text in Numero for the state's prefix and check
 * digit rules. That order matters, because Numero reads positions without a bounds check. The zero
 * test, the weighted total and the mask formatting are separate entry points that do not go
 * through conferir.
 */
#include "qwvcl/util/InscEstadual.h"

#include <initializer_list>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"

namespace {

// The digit rules the states use, each from a weighted sum.
int M11(int s) {
  // Remainders 0 and 1 both give 0, as 11 and 10 are not single digits. A sum of 50 leaves 6 and
  // gives 5.
  const int r = s % 11;
  return r < 2 ? 0 : 11 - r;
}
int M11u(int s) {
  // Differs from M11 only at remainder 0: there v is 11 and the digit becomes 1, while remainder 1
  // gives 10 and so 0.
  const int v = 11 - s % 11;
  return v > 9 ? v - 10 : v;
}
int R11u(int s) {
  // The remainder itself is the digit, not its complement to 11.
  const int r = s % 11;
  return r == 10 ? 0 : r;
}
int M10(int s) {
  const int u = s % 10;
  return u == 0 ? 0 : 10 - u;
}
int X10(int s) {
  // Ten times the sum leaves the same as its negative modulo 11, so this gives the same digits as
  // M11: a sum of 50 gives 500 % 11 = 5.
  const int v = (s * 10) % 11;
  return v == 10 ? 0 : v;
}
int R9(int s) { return s % 9; }

// A number of digits, positions counted from 1.
class Numero {
 public:
  explicit Numero(std::string texto) : t_(std::move(texto)) {}
  // pos must lie between 1 and size(), and the character there must be a digit; a leading P would
  // yield a meaningless value, so sums over a rural number start at position 2.
  int d(int pos) const { return t_[static_cast<std::size_t>(pos - 1)] - '0'; }
  std::size_t size() const { return t_.size(); }
  bool starts(std::string_view prefixo) const { return t_.compare(0, prefixo.size(), prefixo) == 0; }
  bool startsAny(std::initializer_list<std::string_view> prefixos) const {
    for (auto p : prefixos) {
      if (starts(p)) return true;
    }
    return false;
  }
  // Positions first, first+1, ... times the weights in order.
  int soma(int first, std::initializer_list<int> pesos) const {
    int s = 0, pos = first;
    for (int w : pesos) s += d(pos++) * w;
    return s;
  }
  int valor(int first, int last) const {
    int v = 0;
    for (int pos = first; pos <= last; ++pos) v = v * 10 + d(pos);
    return v;
  }

 private:
  std::string t_;
};

int soma92(const Numero& n) { return n.soma(1, {9, 8, 7, 6, 5, 4, 3, 2}); }
// Needs at least nine digits: positions 1 to 8 are weighted 9 down to 2 and position 9 is the
// check digit.
bool m11Pos9(const Numero& n) { return n.d(9) == M11(soma92(n)); }
bool dezTreze(const Numero& n) {  // AC and DF, thirteen digits
  // The second sum runs over position 12 as well, so the first check digit is itself protected by
  // the second.
  return n.d(12) == M11(n.soma(1, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) &&
         n.d(13) == M11(n.soma(1, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
}

bool bahia(const Numero& n) {
  const bool nove = n.size() == 9;
  // The digit that selects modulo 11 or modulo 10 is the second one in a nine-digit number and the
  // first one in an eight-digit number.
  const int classe = nove ? n.d(2) : n.d(1);
  const auto regra = (classe == 6 || classe == 7 || classe == 9) ? M11 : M10;
  // The last check digit first; the other is taken over the number with it.
  if (!nove) {
    // For "12345663" the class is 1, so M10 applies: the sum 77 gives 3 for position 8, then 98 +
    // 3 * 2 = 104 gives 6 for position 7.
    const int d8 = regra(n.soma(1, {7, 6, 5, 4, 3, 2}));
    const int d7 = regra(n.soma(1, {8, 7, 6, 5, 4, 3}) + d8 * 2);
    return n.d(8) == d8 && n.d(7) == d7;
  }
  const int d9 = regra(n.soma(1, {8, 7, 6, 5, 4, 3, 2}));
  const int d8 = regra(n.soma(1, {9, 8, 7, 6, 5, 4, 3}) + d9 * 2);
  return n.d(9) == d9 && n.d(8) == d8;
}

bool amapa(const Numero& n) {
  // The value includes the leading 03, so the ranges below are the first eight digits read as one
  // integer. p is added to the sum, and d is the digit used when the remainder is 0.
  const int v = n.valor(1, 8);
  int p = 0, d = 0;
  if (v >= 3000001 && v <= 3017000) {
    p = 5;
  } else if (v > 3017000 && v <= 3019022) {
    p = 9;
    d = 1;
  }
  // For "03012345" p is 5 and the weighted sum 74, so 79 % 11 = 2 and the check digit is 9.
  int dv = 11 - (p + soma92(n)) % 11;
  if (dv == 10) dv = 0;
  if (dv == 11) dv = d;
  return n.d(9) == dv;
}

bool goias(const Numero& n) {
  const int v = n.valor(1, 8);
  // This number has remainder 1 (sum 111) and lies outside the range tested below, so the general
  // rule would accept only 0; both digits are allowed here.
  if (v == 11094402 && (n.d(9) == 0 || n.d(9) == 1)) return true;
  const int r = soma92(n) % 11;
  int dv;
  if (r == 0) {
    dv = 0;
  } else if (r == 1) {
    dv = (v >= 10103105 && v <= 10119997) ? 1 : 0;
  } else {
    dv = 11 - r;
  }
  return n.d(9) == dv;
}

bool minas(const Numero& n) {
  // Positions 1-3, a 0, positions 4-11, times 1, 2, 1, 2 ...; the decimal
  // digits of all the products are added.
  std::vector<int> doze;
  for (int pos = 1; pos <= 3; ++pos) doze.push_back(n.d(pos));
  doze.push_back(0);
  for (int pos = 4; pos <= 11; ++pos) doze.push_back(n.d(pos));
  int total = 0;
  for (std::size_t i = 0; i < doze.size(); ++i) {
    // Digits are added, not products: 9 * 2 = 18 contributes 1 + 8 = 9.
    for (int produto = doze[i] * (i % 2 == 0 ? 1 : 2); produto > 0; produto /= 10) total += produto % 10;
  }
  // The second sum includes position 12, the first check digit, and uses the thirteen-digit number
  // without the inserted 0.
  return n.d(12) == M10(total) && n.d(13) == M11(n.soma(1, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
}

bool tocantins(const Numero& n) {
  // Positions 3 and 4 carry no weight; the caller checks them against a fixed set of values
  // instead.
  const int s = n.d(1) * 9 + n.d(2) * 8 + n.d(5) * 7 + n.d(6) * 6 + n.d(7) * 5 + n.d(8) * 4 + n.d(9) * 3 + n.d(10) * 2;
  return n.d(11) == M11(s);
}

// The rules of one state for a cleaned number of digits (the SP rural number
// keeps its P). -1 when the state does not accept the length.
int conferir(const std::string& uf, std::string t, bool zerosValidos) {
  // CE and MG accept the short form with zeros in front.
  if (uf == "CE" && t.size() == 8) t = "0" + t;
  // Padding has to come before len is taken, because the length table and the position-based rules
  // both expect the full form. An MG number of 12 digits is not padded and is refused.
  if (uf == "MG" && t.size() == 11) t = "00" + t;
  const std::size_t len = t.size();

  struct Aceita {
    const char* uf;
    std::size_t len;
  };
  // A state may appear once per accepted length. Each entry must match the positions its branch
  // below reads, so a new length needs a rule that handles it; an unknown state finds no entry and
  // gives -1.
  static constexpr Aceita comprimentos[] = {
      {"AC", 13}, {"AC", 9},  {"AL", 9}, {"AP", 9},  {"AM", 9},  {"BA", 8}, {"BA", 9},  {"CE", 9},  {"DF", 13},
      {"ES", 9},  {"GO", 9},  {"MA", 9}, {"MT", 11}, {"MT", 9},  {"MS", 9}, {"MG", 13}, {"PA", 9},  {"PB", 9},
      {"PR", 10}, {"PE", 14}, {"PE", 9}, {"PI", 9},  {"RJ", 8},  {"RN", 9}, {"RN", 10}, {"RS", 10}, {"RO", 9},
      {"RO", 14}, {"RR", 9},  {"SC", 9}, {"SP", 12}, {"SP", 13}, {"SE", 9}, {"TO", 11}, {"TO", 9},
  };
  bool aceita = false;
  for (const auto& a : comprimentos) aceita = aceita || (uf == a.uf && len == a.len);
  if (!aceita) return -1;

  // Only zeros: the flag decides. A 13-character SP number is looked at
  // without its first character.
  const std::string_view zeros = (uf == "SP" && len == 13) ? std::string_view(t).substr(1) : std::string_view(t);
  // This must come before the state rules, which would treat zeros unevenly: a sum of 0 gives
  // check digit 0 in M11, so SC would accept nine zeros whatever the flag says, while AL would
  // refuse them for their prefix.
  if (zeros.find_first_not_of('0') == std::string_view::npos) return zerosValidos ? 1 : 0;

  if (t[0] == 'P') {
    if (uf != "SP" || len != 13) return 0;
  } else if (uf == "SP" && len == 13) {
    return 0;  // only the rural producer's number has thirteen characters
  }

  const Numero n(t);
  bool ok = false;
  if (uf == "AC") {
    ok = n.starts("01") && (len == 13 ? dezTreze(n) : m11Pos9(n));
  } else if (uf == "AL") {
    ok = n.starts("24") && n.d(9) == X10(soma92(n));
  } else if (uf == "AP") {
    ok = n.starts("03") && amapa(n);
  } else if (uf == "AM") {
    if (n.startsAny({"04", "06", "07"})) {
      const int s = soma92(n);
      ok = n.d(9) == (s <= 10 ? 11 - s : M11(s));
    } else {
      ok = m11Pos9(n);
    }
  } else if (uf == "BA") {
    ok = bahia(n);
  } else if (uf == "CE") {
    ok = n.starts("0") && m11Pos9(n);
  } else if (uf == "DF") {
    ok = dezTreze(n);
  } else if (uf == "ES") {
    ok = n.startsAny({"00", "08"}) && m11Pos9(n);
  } else if (uf == "GO") {
    // The state issues 10, 11 and 20 to 29; 15, which it does not, stays accepted.
    ok = ((n.d(1) == 1 && (n.d(2) == 0 || n.d(2) == 1 || n.d(2) == 5)) || n.d(1) == 2) && goias(n);
  } else if (uf == "MA") {
    ok = n.starts("12") && m11Pos9(n);
  } else if (uf == "MT") {
    ok = len == 11 ? n.d(11) == M11(n.soma(1, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) : m11Pos9(n);
  } else if (uf == "MS") {
    ok = n.startsAny({"28", "50"}) && m11Pos9(n);
  } else if (uf == "MG") {
    ok = minas(n);
  } else if (uf == "PA") {
    ok = (n.d(2) == 5 || n.d(1) == 7) && m11Pos9(n);
  } else if (uf == "PB") {
    ok = n.starts("16") && m11Pos9(n);
  } else if (uf == "PR") {
    // Position 9 is weighted by 2 in the second sum, so both check digits depend on each other's
    // order.
    ok = n.d(9) == M11(n.soma(1, {3, 2, 7, 6, 5, 4, 3, 2})) && n.d(10) == M11(n.soma(1, {4, 3, 2, 7, 6, 5, 4, 3, 2}));
  } else if (uf == "PE") {
    if (len == 14) {
      // The weights run 5 down to 1 and then restart at 9, so position 5 counts once; the check
      // digit uses M11u, where remainder 0 gives 1.
      ok = n.starts("18") && n.d(3) != 0 && n.d(14) == M11u(n.soma(1, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}));
    } else {
      // Position 8 is a check digit over the first seven, and m11Pos9 then covers it with weight
      // 2.
      ok = n.d(8) == M11(n.soma(1, {8, 7, 6, 5, 4, 3, 2})) && m11Pos9(n);
    }
  } else if (uf == "PI") {
    ok = n.starts("19") && m11Pos9(n);
  } else if (uf == "RJ") {
    ok = (n.d(1) == 1 || n.d(1) == 7 || n.d(1) == 8 || n.d(1) == 9) && n.d(8) == M11(n.soma(1, {2, 7, 6, 5, 4, 3, 2}));
  } else if (uf == "RN") {
    // Ten-digit numbers (20.0.xxx.xxx-x) weigh positions 1 to 9 by 10 to 2.
    ok = n.starts("20") &&
         (len == 10 ? n.d(10) == X10(n.soma(1, {10, 9, 8, 7, 6, 5, 4, 3, 2})) : n.d(9) == X10(soma92(n)));
  } else if (uf == "RS") {
    if (n.d(1) == 9) {
      ok = true;  // these numbers carry no check digit
    } else {
      ok = n.d(1) <= 4 && n.d(10) == M11(n.soma(1, {2, 9, 8, 7, 6, 5, 4, 3, 2}));
    }
  } else if (uf == "RO") {
    if (len == 9) {
      // Only positions 4 to 8 are weighted; the first three are free apart from the non-zero
      // start. "101123455" sums 6 + 10 + 12 + 12 + 10 = 50, remainder 6, digit 5.
      ok = n.d(1) != 0 && n.d(9) == M11u(n.soma(4, {6, 5, 4, 3, 2}));
    } else {
      ok = n.d(14) == M11u(n.soma(1, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    }
  } else if (uf == "RR") {
    ok = n.starts("24") && n.d(9) == R9(n.soma(1, {1, 2, 3, 4, 5, 6, 7, 8}));
  } else if (uf == "SC" || uf == "SE") {
    ok = m11Pos9(n);
  } else if (uf == "SP") {
    if (len == 12) {
      // The check digits sit at positions 9 and 12, and the second sum covers positions 1 to 11,
      // including the first check digit.
      ok = n.d(9) == R11u(n.soma(1, {1, 3, 4, 5, 6, 7, 8, 10})) &&
           n.d(12) == R11u(n.soma(1, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    } else {
      // Starts at position 2 to skip the P. Position 10 is the check digit, and the last three
      // digits take no part in the check.
      ok = n.d(10) == R11u(n.soma(2, {1, 3, 4, 5, 6, 7, 8, 10}));
    }
  } else if (uf == "TO") {
    if (len == 11) {
      const int meio = n.valor(3, 4);
      ok = n.starts("29") && (meio == 1 || meio == 2 || meio == 3 || meio == 99) && tocantins(n);
    } else {
      ok = m11Pos9(n);
    }
  }
  return ok ? 1 : 0;
}

}  // namespace

bool ValInscEstadual(std::string_view numero, std::string_view uf, bool zerosValidos) {
  // The state code is trimmed but not capitalised, so it has to arrive in capitals to match the
  // rules.
  const std::string estado = plat::trim(uf);
  std::string t;
  for (char c : plat::trim(numero)) {
    // The rural producer's P is typed in either case.
    if (c == 'p' && t.empty() && estado == "SP") c = 'P';
    // Punctuation and blanks are dropped, but capital letters are kept so that the test below can
    // refuse a number containing one.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) t += c;
  }
  // A text with nothing left after cleaning counts as valid, whatever the state; a caller that
  // requires a number must test for that itself.
  if (t.empty()) return true;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool rural = i == 0 && t[0] == 'P' && estado == "SP";
    if (!rural && (t[i] < '0' || t[i] > '9')) return false;
  }
  // Both 0 (rule failed) and -1 (length or state not accepted) become false here.
  return conferir(estado, t, zerosValidos) == 1;
}

bool TestaInscEstadualZeros(std::string_view texto, uint8_t n) {
  for (char c : texto) {
    if (c != '0') return false;
  }
  // The length must match exactly, so an empty text passes only when n is 0.
  return texto.size() == n;
}

int TotalizaInscEstadual(std::string_view texto, std::string_view pesos, uint8_t n) {
  // The last n characters are left out of the sum. When n reaches the text's length, usar is 0
  // rather than a wrapped unsigned value, and the total is 0.
  const std::size_t usar = texto.size() > n ? texto.size() - n : 0;
  auto digito = [](char c) {
    if (c < '0' || c > '9') {
      throw plat::Exception("'" + std::string(1, c) + "' não é um valor inteiro válido");
    }
    return c - '0';
  };
  // Checked before the loop so that pesos[i] stays in range; surplus weights are ignored. Each
  // weight is one character, so "1234" with "432" and n = 1 gives 1 * 4 + 2 * 3 + 3 * 2 = 16.
  if (pesos.size() < usar) throw plat::Exception("Pesos insuficientes para a inscrição estadual.");
  int soma = 0;
  for (std::size_t i = 0; i < usar; ++i) soma += digito(texto[i]) * digito(pesos[i]);
  return soma;
}

std::string FormInscEstadual(std::string_view numero, std::string_view uf) {
  const std::string t = plat::utf8::upper(numero);
  const std::string estado = plat::utf8::upper(uf);
  struct Mascara {
    const char* uf;
    const char* mascara;
  };
  // The state and the number of places together pick the mask, so two masks of one state must
  // differ in their places, as the RN, RO and SP pairs do. The number is expected without
  // separators, since those would be counted as characters.
  static constexpr Mascara mascaras[] = {
      {"AC", "##.###.###/###-##"}, {"AL", "###.#####-#"},        {"AM", "##.###.###-#"},    {"BA", "##.###.###"},
      {"CE", "##.######-#"},       {"DF", "###.###.##-#####"},   {"GO", "##.######-#"},     {"MA", "########-#"},
      {"MS", "##.###.###-#"},      {"MG", "###.###.###/####"},   {"PA", "##.###.###-#"},    {"PB", "##.###.###-#"},
      {"PR", "###.#####-##"},      {"PE", "##.#.###.#######-#"}, {"RJ", "##.###.##-#"},     {"RN", "##.###.###-#"},
      {"RN", "##.#.###.###-#"},    {"RS", "###/#######"},        {"RO", "###.#####-#"},     {"RO", "#############-#"},
      {"RR", "########-#"},        {"SC", "###.###.###"},        {"SP", "###.###.###.###"}, {"SP", "P-########.#/###"},
      {"SE", "########-#"},        {"TO", "##.##.###.###-#"},
  };
  // Characters, not bytes, fill the mask's places.
  std::vector<std::string> chars;
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t start = pos;
    plat::utf8::next(t, pos);
    chars.push_back(t.substr(start, pos - start));
  }
  for (const auto& m : mascaras) {
    if (estado != m.uf) continue;
    const std::string_view mascara = m.mascara;
    std::size_t lugares = 0;
    for (char c : mascara) lugares += (c == '#' || c == 'P') ? 1 : 0;
    if (chars.size() != lugares) continue;
    // The rural mask applies only when the number really starts with P, because its first place
    // copies the number's own character.
    if (mascara[0] == 'P' && chars[0] != "P") continue;
    std::string out;
    std::size_t i = 0;
    for (char c : mascara) {
      if (c == '#' || c == 'P') {
        // The index stays in range because the places were counted against chars above. "12345678"
        // for RJ comes out as "12.345.67-8".
        out += chars[i++];
      } else {
        out += c;
      }
    }
    return out;
  }
  // With no matching mask the text comes back without separators, though in capitals.
  return t;
}
