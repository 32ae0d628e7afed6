/*
 * Decides whether stored dates, decimals and registration numbers are well formed. Most number
 * checks decode the text to characters, test length and alphabet, settle the zero value through
 * zeroOk and only then compute check digits. That order matters, because the arithmetic indexes
 * fixed positions and takes each character's code minus 48 without testing it. CPF, PIS and CNPJ
 * share modulo11; CAEPF builds on the CNPJ digits, and ValInscMista hands over to another check by
 * length.
 */
#include "qwvcl/util/Valida.h"

#include <initializer_list>
#include <string>

#include "platform/base/Utf8.h"
#include "qwvcl/util/Miscelan.h"

namespace {

bool lidoComoZero(std::string_view texto) { return StrToValor(texto) < 0.0099; }

// Also gives letters their CNPJ value: 'A' has code 65 and counts 17.
int valorDoDigito(char32_t c) { return static_cast<int>(c) - '0'; }

bool ehDigito(char32_t c) { return c >= U'0' && c <= U'9'; }

bool ehLetra(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool soDigitos(const std::u32string& t) {
  for (char32_t c : t)
    if (!ehDigito(c)) return false;
  return true;
}

// The CNPJ as the federal revenue reads it since it became alphanumeric:
// letters (either case, read as capitals) may stand in the first twelve
// positions and count as their code minus 48; the check digits are digits.
// Empty when another character stands anywhere.
std::u32string cnpjLido(std::string_view texto) {
  std::u32string t = plat::utf8::decode(texto);
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t& c = t[i];
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    // Letters stop at index 11, so in an accepted text of 14 characters the two check positions
    // hold digits.
    const bool letraAceita = i < 12 && c >= U'A' && c <= U'Z';
    // The empty result fails the caller's length test, so no separate error signal is needed.
    if (!ehDigito(c) && !letraAceita) return {};
  }
  return t;
}

// Modulus-11 check digit of the first weights.size() digits of t.
int modulo11(const std::u32string& t, std::initializer_list<int> pesos) {
  int soma = 0;
  std::size_t i = 0;
  for (int peso : pesos) soma += valorDoDigito(t[i++]) * peso;
  const int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

// The two modulus-11 check digits of a CNPJ base of twelve characters, as
// the two-digit number they make.
int digitosCnpj(const std::u32string& t) {
  const int primeiro = modulo11(t, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  // The second digit is computed over the first computed one, not the one typed, so the result
  // depends on the twelve base characters alone. Base 112223330001 gives 8, then 1, so 81.
  std::u32string comPrimeiro = t.substr(0, 12);
  comPrimeiro += static_cast<char32_t>(U'0' + primeiro);
  const int segundo = modulo11(comPrimeiro, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  return primeiro * 10 + segundo;
}

}  // namespace

bool ValData(std::string_view texto, bool zeroOk) {
  std::size_t i = 0;
  while (i < texto.size() && texto[i] == '0') ++i;
  // Zero means nothing but zeros before the end or the first non-digit, so this branch also
  // answers for a text that starts with a letter. "01012024" stops at the 1 and goes on.
  const bool zero = i == texto.size() || texto[i] < '0' || texto[i] > '9';
  if (zero) return zeroOk;

  std::u32string t = plat::utf8::decode(texto);
  // A month and year gain day 01, so "022024" is checked as "01022024".
  if (t.size() == 6) t.insert(0, U"01");
  if (t.size() != 8) return false;
  for (char32_t c : t)
    if (!ehDigito(c)) return false;
  auto numero = [&](std::size_t de, std::size_t n) {
    int v = 0;
    for (std::size_t k = de; k < de + n; ++k) v = v * 10 + valorDoDigito(t[k]);
    return v;
  };
  const int dia = numero(0, 2), mes = numero(2, 2), ano = numero(4, 4);
  if (mes >= 13 || dia >= 32) return false;
  if ((mes == 4 || mes == 6 || mes == 9 || mes == 11) && dia > 30) return false;
  // February 30 fails in any year, and day 29 passes only when the year divides by 4: "29022023"
  // is refused, "29022024" accepted.
  if (mes == 2 && (dia >= 30 || (ano % 4 != 0 && dia > 28))) return false;
  // Day and month must be both zero or both filled; "00052024" is refused here.
  if ((dia == 0) != (mes == 0)) return false;
  if (dia == 0 && mes == 0 && ano != 0) return false;
  return true;
}

int ValDecimais(std::string_view texto, signed char decimais) {
  bool depoisDoPonto = false;
  int casa = 0;
  for (char c : texto) {
    if (c == ',' || c == '.') {
      depoisDoPonto = true;
    } else if (c >= '0' && c <= '9' && depoisDoPonto) {
      ++casa;
      // Counting goes on past the limit because only a significant digit there is an error: with 2
      // decimals "1,230" gives 1 and "1,234" gives -2.
      if (casa > decimais && c != '0') return -decimais;
    }
  }
  return 1;
}

bool ValCNPJ(std::string_view cnpj, bool zeroOk) {
  const std::u32string t = cnpjLido(cnpj);
  if (t.size() != 14) return false;
  // Compared as text, since letters may be present and a numeric reading would not settle it.
  if (t == U"00000000000000") return zeroOk;
  return digitosCnpj(t) == valorDoDigito(t[12]) * 10 + valorDoDigito(t[13]);
}

bool ValCPF(std::string_view cpf, bool zeroOk) {
  const std::u32string t = plat::utf8::decode(cpf);
  if (t.size() != 11 || !soDigitos(t)) return false;
  if (lidoComoZero(cpf)) return zeroOk;
  const int primeiro = modulo11(t, {10, 9, 8, 7, 6, 5, 4, 3, 2});
  // The tenth weight falls on the typed first digit t[9]. If that digit is wrong the comparison
  // below fails anyway, so it need not be replaced by primeiro.
  const int segundo = modulo11(t, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
  return primeiro * 10 + segundo == valorDoDigito(t[9]) * 10 + valorDoDigito(t[10]);
}

bool ValCEI(std::string_view cei, bool zeroOk) {
  const std::u32string t = plat::utf8::decode(cei);
  if (t.size() != 12 || !soDigitos(t)) return false;
  if (lidoComoZero(cei)) return zeroOk;
  static constexpr int pesos[] = {7, 4, 1, 8, 5, 2, 1, 6, 3, 7, 4};
  int soma = 0;
  for (std::size_t i = 0; i < 11; ++i) soma += valorDoDigito(t[i]) * pesos[i];
  const int ultimos = soma % 100;
  // Adds the tens and units of the sum and keeps the last digit: a sum of 153 gives 5 + 3 = 8, so
  // the check digit is 10 - 8 = 2.
  const int u = (ultimos / 10 + ultimos % 10) % 10;
  const int digito = u == 0 ? 0 : 10 - u;
  return valorDoDigito(t[11]) == digito;
}

bool ValCAEPF(std::string_view caepf, bool zeroOk) {
  // Tested before length and alphabet, unlike in ValCPF, so a short zero value is also answered by
  // zeroOk.
  if (lidoComoZero(caepf)) return zeroOk;
  const std::u32string t = plat::utf8::decode(caepf);
  if (t.size() != 14 || !soDigitos(t)) return false;
  // The CNPJ's two digits over the twelve-digit base, then 12 added to the
  // two-digit number they make, modulo 100.
  return (digitosCnpj(t) + 12) % 100 == valorDoDigito(t[12]) * 10 + valorDoDigito(t[13]);
}

bool ValPIS(std::string_view pis, bool zeroOk) {
  const std::u32string t = plat::utf8::decode(pis);
  if (t.size() != 11 || !soDigitos(t)) return false;
  if (lidoComoZero(pis)) return zeroOk;
  // Only ten weights are given, so the check digit at index 10 stays out of the sum.
  return valorDoDigito(t[10]) == modulo11(t, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
}

bool ValInscMista(std::string_view inscricao, bool zeroOk) {
  // An empty text matches no length and is invalid even with zeroOk.
  switch (plat::utf8::length(inscricao)) {
    case 11: return ValCPF(inscricao, zeroOk);
    case 12: return ValCEI(inscricao, zeroOk);
    case 14: return ValCNPJ(inscricao, zeroOk);
    default: return false;
  }
}

bool ValCRC(std::string_view crc, bool zeroOk) {
  const std::u32string t = plat::utf8::decode(crc);
  if (t.size() != 11) return false;
  // Comes before the layout test, because a text of zeros has no letters and would fail it.
  if (lidoComoZero(crc)) return zeroOk;
  if (!ehDigito(t[0]) || !ehLetra(t[1]) || !ehLetra(t[2]) || !ehLetra(t[9]) || !ehDigito(t[10])) return false;
  for (std::size_t i = 3; i < 9; ++i)
    if (!ehDigito(t[i])) return false;
  return true;
}

bool ValClassif(std::string_view codigo, std::string_view padrao) {
  if (padrao.empty()) return true;
  const std::size_t tamanho = plat::utf8::length(codigo);
  std::size_t total = 0;
  for (char32_t c : plat::utf8::decode(padrao)) {
    if (c == U',') continue;
    if (ehDigito(c)) total += static_cast<std::size_t>(valorDoDigito(c));
    // Tested after each level, so a code may end at a level boundary but not inside one: with
    // "1,1,1,2,3" a length of 4 falls between 3 and 5 and is refused.
    if (total == tamanho) return true;
  }
  return false;
}
