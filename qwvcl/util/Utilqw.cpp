/*
 * Takes texts apart by separator or by accent, writes amounts of money as words and sorts raw
 * records. The accent helpers and letter filters all rest on one table, acentuada, which splits a
 * character into mark and base letter, so a letter added there changes them together. For amounts,
 * ExtensoMoeda turns the number into formatted text, ExtPrin picks the layout from that text's
 * length, and the Ext steps append words for groups of one to three digits. The sort orders record
 * numbers first and moves the bytes afterwards. Nothing is kept between calls.
 */
#include "qwvcl/util/Utilqw.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Formata.h"

namespace {

// One character split in two; for a character outside the table, letra is the character itself, so
// callers can use letra without testing marca.
struct Acentuada {
  char32_t marca;  // 0 when the character is not an accented letter
  char32_t letra;
};

// The accented letters the desktop programs know, all in the Latin-1 range.
Acentuada acentuada(char32_t c) {
  switch (c) {
    case U'À': return {U'`', U'A'};
    case U'È': return {U'`', U'E'};
    case U'Ì': return {U'`', U'I'};
    case U'Ò': return {U'`', U'O'};
    case U'Ù': return {U'`', U'U'};
    case U'à': return {U'`', U'a'};
    case U'è': return {U'`', U'e'};
    case U'ì': return {U'`', U'i'};
    case U'ò': return {U'`', U'o'};
    case U'ù': return {U'`', U'u'};
    case U'Á': return {U'´', U'A'};
    case U'É': return {U'´', U'E'};
    case U'Í': return {U'´', U'I'};
    case U'Ó': return {U'´', U'O'};
    case U'Ú': return {U'´', U'U'};
    case U'á': return {U'´', U'a'};
    case U'é': return {U'´', U'e'};
    case U'í': return {U'´', U'i'};
    case U'ó': return {U'´', U'o'};
    case U'ú': return {U'´', U'u'};
    case U'Â': return {U'^', U'A'};
    case U'Ê': return {U'^', U'E'};
    case U'Î': return {U'^', U'I'};
    case U'Ô': return {U'^', U'O'};
    case U'Û': return {U'^', U'U'};
    case U'â': return {U'^', U'a'};
    case U'ê': return {U'^', U'e'};
    case U'î': return {U'^', U'i'};
    case U'ô': return {U'^', U'o'};
    case U'û': return {U'^', U'u'};
    case U'Ã': return {U'~', U'A'};
    case U'Õ': return {U'~', U'O'};
    case U'ã': return {U'~', U'a'};
    case U'õ': return {U'~', U'o'};
    case U'Ä': return {U'¨', U'A'};
    case U'Ë': return {U'¨', U'E'};
    case U'Ï': return {U'¨', U'I'};
    case U'Ö': return {U'¨', U'O'};
    case U'Ü': return {U'¨', U'U'};
    case U'ä': return {U'¨', U'a'};
    case U'ë': return {U'¨', U'e'};
    case U'ï': return {U'¨', U'i'};
    case U'ö': return {U'¨', U'o'};
    case U'ü': return {U'¨', U'u'};
    case U'Ç': return {U',', U'C'};
    case U'ç': return {U',', U'c'};
    // Ñ, digits and punctuation end here and come back unchanged, which is why ConvAcento keeps
    // them while the ASCII filters below drop Ñ.
    default: return {0, c};
  }
}

std::string umCaractere(char32_t c) {
  std::string s;
  plat::utf8::append(s, c);
  return s;
}

// ASCII only, so a character that passes this test or the next fits in one byte and can be cast to
// char.
bool ehDigito(char32_t c) { return c >= U'0' && c <= U'9'; }
bool ehLetra(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// Words of the amount in words. "Dezesseis" and "Dezessete" as the language
// spells them: these texts are printed on receipts.
constexpr const char* kUnidades[10] = {"", "Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
// Indexed by the units digit: 16 reads entry 6, "Dezesseis".
constexpr const char* kDezADezenove[10] = {"Dez",    "Onze",      "Doze",      "Treze",   "Quatorze",
                                           "Quinze", "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
// Entry 0 is empty because a zero tens digit is not spoken, entry 1 because 10 to 19 come from
// kDezADezenove.
constexpr const char* kDezenas[10] = {"",          "",         "Vinte",   "Trinta",  "Quarenta",
                                      "Cinquenta", "Sessenta", "Setenta", "Oitenta", "Noventa"};
constexpr const char* kCentenas[10] = {"",           "Cento",      "Duzentos",   "Trezentos",  "Quatrocentos",
                                       "Quinhentos", "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};

// The result indexes the word tables, so the character must be an ASCII digit.
int dig(char c) { return c - '0'; }

// The steps below append to the caller's text; nothing is shared between calls.

void ExtUm(std::string& e, std::string_view d) { e += kUnidades[dig(d[0])]; }

// Reads just the first two characters, so a longer text may be passed. A tens digit of 0 would
// leave a leading " e ", so callers hand such groups to another step.
void ExtDois(std::string& e, std::string_view d) {
  const int t = dig(d[0]), u = dig(d[1]);
  if (t == 1) {
    e += kDezADezenove[u];
    return;
  }
  e += kDezenas[t];
  if (u != 0) e.append(" e ").append(kUnidades[u]);
}

void ExtCento(std::string& e, std::string_view d) {
  const int h = dig(d[0]), t = dig(d[1]), u = dig(d[2]);
  if (h == 1) {
    // 100 alone is "Cem"; with anything after it the word is "Cento", as in 101, "Cento e Um".
    e += t == 0 && u == 0 ? "Cem" : "Cento";
  } else {
    e += kCentenas[h];
  }
  // The joining word needs something on both sides: "020" gives "Vinte", "300" gives "Trezentos"
  // and "320" gives "Trezentos e Vinte".
  if (h != 0 && (t != 0 || u != 0)) e += " e ";
  // With no tens digit the unit is added directly, because ExtDois would put a second " e " before
  // it.
  if (t == 0) {
    e += kUnidades[u];
  } else {
    ExtDois(e, d.substr(1));
  }
}

// The leading group of a thousands or millions layout: one, two or three digits.
void ExtPrimeiroGrupo(std::string& e, std::string_view d) {
  switch (d.size()) {
    case 1: return ExtUm(e, d);
    case 2: return ExtDois(e, d);
    default: return ExtCento(e, d);
  }
}

// Appends the cents, the last two characters of the formatted text, after the whole part is
// already written. Cents of 00 add nothing, so "0,00" ends as an empty text.
void ExtCentavos(std::string& e, std::string_view formatado) {
  const std::string_view cc = formatado.substr(formatado.size() - 2);
  const int p = dig(cc[0]), q = dig(cc[1]);
  if (p == 0 && q == 0) return;
  // The first character is '0' only in the "0,cc" layout, where no whole part precedes: "0,50"
  // gives "Cinquenta Centavos" without a comma.
  if (formatado[0] != '0') e += ", ";
  if (p == 1) {
    e += kDezADezenove[q];
  } else {
    // A tens digit of 0 adds an empty word here, so "0,05" becomes "Cinco Centavos".
    e += kDezenas[p];
    if (p != 0 && q != 0) e += " e ";
    e += kUnidades[q];
  }
  e += p == 0 && q == 1 ? " Centavo" : " Centavos";
}

// The whole amount by the length of its formatted text ("d,cc" ...
// "ddd.ddd.ddd,cc"); false for a layout it does not write.
bool ExtPrin(std::string& e, std::string_view f, std::string_view reais) {
  const std::size_t n = f.size();
  switch (n) {
    case 4:
      ExtUm(e, f);
      // Zero reais get no currency word, and exactly one takes the singular, which stays even when
      // reais is empty.
      if (f[0] != '0') e += f[0] == '1' ? std::string_view(" Real") : reais;
      break;
    case 5:
      ExtDois(e, f);
      e += reais;
      break;
    case 6:
      ExtCento(e, f);
      e += reais;
      break;
    case 8:
    case 9:
    case 10: {
      // Positions are counted from the end, since only the leading group varies in length. In
      // "12.345,67" n is 9: the first n - 7 = 2 characters are "12" and the three from n - 6 = 3
      // are "345".
      const std::string_view ultimo = f.substr(n - 6, 3);
      ExtPrimeiroGrupo(e, f.substr(0, n - 7));
      e += " Mil";
      if (ultimo != "000") ExtCento(e += ' ', ultimo);
      e += reais;
      break;
    }
    case 12:
    case 13:
    case 14: {
      const std::string_view lider = f.substr(0, n - 11), milhar = f.substr(n - 10, 3), ultimo = f.substr(n - 6, 3);
      ExtPrimeiroGrupo(e, lider);
      e += lider == "1" ? " Milhão" : " Milhões";
      // A group of "000" is skipped together with its " Mil": 2.000.500 reads "Dois Milhões
      // Quinhentos Reais".
      if (milhar != "000") ExtCento(e += ' ', milhar), e += " Mil";
      if (ultimo != "000") ExtCento(e += ' ', ultimo);
      // The language wants "De" between a round number of millions and the currency. It is added
      // before reais, so it remains when reais is empty.
      if (milhar == "000" && ultimo == "000") e += " De";
      e += reais;
      break;
    }
    default: return false;
  }
  ExtCentavos(e, f);
  return true;
}

}  // namespace

std::string DesmStr(std::string_view texto, int n, bool& mais) {
  // Set first, so each early return leaves it false.
  mais = false;
  if (texto.empty() || n < 0) return {};
  std::vector<std::string> campos = plat::split(texto, ';');
  const auto i = static_cast<std::size_t>(n);
  if (i >= campos.size()) return {};
  mais = i + 1 < campos.size();
  return std::move(campos[i]);
}

int CountStr(std::string_view texto) {
  if (texto.empty()) return 0;
  // Starts at one because n delimiters separate n + 1 parts: "a;b" gives 2 and ";;" gives 3.
  int partes = 1;
  // Decoding by character is needed because ´ and ¨ take two bytes in UTF-8.
  plat::utf8::forEach(texto, [&](char32_t c) {
    switch (c) {
      case U';':
      case U' ':
      case U',':
      case U'~':
      case U'´':
      case U'`':
      case U'¨':
      case U'^': ++partes; break;
      default: break;
    }
  });
  return partes;
}

// The input is one Windows-1252 byte but the result is UTF-8, so the marks ´ and ¨ come back as
// two bytes.
std::string QualAcento(unsigned char caractere) {
  const char32_t marca = acentuada(plat::cp1252::toUnicode(caractere)).marca;
  return marca == 0 ? " " : umCaractere(marca);
}

std::string QualLetra(unsigned char caractere) {
  return umCaractere(acentuada(plat::cp1252::toUnicode(caractere)).letra);
}

std::string ConvAcento(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  plat::utf8::forEach(texto, [&](char32_t c) { plat::utf8::append(r, acentuada(c).letra); });
  return r;
}

std::string ConvAlfaDig(std::string_view texto, bool soDigitos) {
  const std::u32string t = plat::utf8::decode(texto);
  // Positions are those of "12.345.678/0001-95". Only length and separators are tested, because
  // the letters of an alphanumeric CNPJ must survive even when the caller asked for digits.
  const bool cnpjComMascara = t.size() == 18 && t[2] == U'.' && t[6] == U'.' && t[10] == U'/' && t[15] == U'-';
  const bool letras = !soDigitos || cnpjComMascara;
  std::string r;
  for (char32_t c : t) {
    const char32_t base = acentuada(c).letra;
    if (ehDigito(base) || (letras && ehLetra(base))) r += static_cast<char>(base);
  }
  return r;
}

std::string ConvAlfa(std::string_view texto) {
  std::string r;
  plat::utf8::forEach(texto, [&](char32_t c) {
    const char32_t base = acentuada(c).letra;
    if (ehLetra(base)) r += static_cast<char>(base);
  });
  return r;
}

std::string ExtensoMoeda(double valor, int controle) {
  // Written as a negated comparison so that NaN, which fails every comparison, is turned away
  // along with negative amounts.
  if (!(valor >= 0)) return {};
  char texto[64];
  // Without a format or precision, to_chars gives the shortest text that reads back as the same
  // double, so 0.1 enters the formatting as "0.1" with no binary tail.
  const auto r = std::to_chars(texto, texto + sizeof texto, valor);
  const std::string formatado = FormValor(std::string_view(texto, static_cast<std::size_t>(r.ptr - texto)), 2, 2);
  std::string extenso;
  // ExtPrin chooses by text length: 1.5 becomes "1,50", four characters, so the one-digit case
  // applies. A refused layout gives an empty text.
  if (!ExtPrin(extenso, formatado, controle < 0 ? "" : " Reais")) return {};
  return extenso;
}

int CompQSortQW(const void* a, const void* b, unsigned deslocamento) {
  int32_t ka, kb;
  // Copied out with memcpy because the key may lie at an unaligned address.
  std::memcpy(&ka, static_cast<const unsigned char*>(a) + deslocamento, sizeof ka);
  std::memcpy(&kb, static_cast<const unsigned char*>(b) + deslocamento, sizeof kb);
  // Compared, not subtracted: the difference of two distant 32-bit keys can overflow and turn the
  // order round.
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

void QSortQW(void* registros, unsigned count, unsigned largura, unsigned deslocamento) {
  if (count < 2) return;
  // The sum is made in 64 bits so that an offset near the top of the unsigned range cannot wrap
  // and pass. Fewer than two records return before this test.
  if (static_cast<uint64_t>(deslocamento) + sizeof(int32_t) > largura)
    throw plat::Exception("Ordenação inválida: a chave (posição " + std::to_string(deslocamento) +
                          ") não cabe no registro de " + std::to_string(largura) + " bytes");
  auto* base = static_cast<unsigned char*>(registros);
  std::vector<unsigned> ordem(count);
  std::iota(ordem.begin(), ordem.end(), 0u);
  // Sorts record numbers while the records stay still, since the comparison reads keys from their
  // original places. Keys 30, 10, 20 give the order 1, 2, 0.
  std::stable_sort(ordem.begin(), ordem.end(), [&](unsigned x, unsigned y) {
    return CompQSortQW(base + std::size_t{x} * largura, base + std::size_t{y} * largura, deslocamento) < 0;
  });
  // A full copy is the source of the move, because writing in place would overwrite records still
  // to be read. It costs as much memory as the records themselves.
  std::vector<unsigned char> copia(base, base + std::size_t{count} * largura);
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(base + i * largura, copia.data() + std::size_t{ordem[i]} * largura, largura);
}
