// Key texts: how a record's fields and a typed search text become the byte
// strings that order the indexes, and the checks of a typed search part.
//
// Numbers are formatted right-aligned in a width filled with blanks, and then
// every blank becomes '0': so -5 in width 11 is "000000000-5", not the C
// library's "-0000000005". Keys compare as unsigned bytes (std::string's
// order), a prefix first.
#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "qwvcl/recordengine/ChavesTabela.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/util/Miscelan.h"

namespace {

std::string comZeros(const char* formato, ...) __attribute__((format(printf, 1, 2)));
// The replacement runs over the whole formatted text, so blanks or points that came in through an
// argument change too. The result holds at most 399 characters.
std::string comZeros(const char* formato, ...) {
  char texto[400];
  va_list args;
  va_start(args, formato);
  int n = std::vsnprintf(texto, sizeof texto, formato, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so it is clamped to what the buffer
  // really holds; a formatting error gives an empty string.
  std::string s(texto, static_cast<std::size_t>(n < 0 ? 0 : std::min<int>(n, sizeof texto - 1)));
  for (char& c : s) {
    if (c == ' ')
      c = '0';
    else if (c == '.')
      c = ',';  // the office's decimal comma
  }
  return s;
}

// "%20.6f", with the point of to_chars: printf's would follow the process locale.
std::string chaveValor(double v) {
  // The longest double in fixed form takes 317 characters (sign, 309 digits, point, six decimals),
  // so to_chars cannot run out of room. 1234.5 gives "1234.500000" and then the key
  // "0000000001234,500000".
  char texto[400];
  const auto fim = std::to_chars(texto, texto + sizeof texto, v, std::chars_format::fixed, 6).ptr;
  return comZeros("%20s", std::string(texto, fim).c_str());
}

// Left-aligned in the field's width, never cut.
std::string larguraFixa(std::string texto, int largura) {
  if (static_cast<int>(texto.size()) < largura) texto.append(static_cast<std::size_t>(largura) - texto.size(), ' ');
  return texto;
}

// Plain ASCII tests, whatever the process locale: accented letters fail both, which is what sends
// them to TransformaCaracEspeciais in anexarTextoChave.
bool digito(unsigned char c) { return c >= '0' && c <= '9'; }
bool letraAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Integer value of a typed text, 0 when it is not a whole decimal integer.
long long inteiroDe(const std::string& texto) {
  if (texto.empty()) return 0;
  std::size_t i = 0;
  bool negativo = false;
  if (texto[0] == '-' || texto[0] == '+') {
    negativo = texto[0] == '-';
    i = 1;
  }
  if (i == texto.size()) return 0;
  long long v = 0;
  for (; i < texto.size(); ++i) {
    if (!digito(static_cast<unsigned char>(texto[i]))) return 0;
    // Tested before the multiplication, so the value stays near 10^15 at most and cannot overflow;
    // a longer number reads as 0, like a text with a stray character.
    if (v > 100000000000000LL) return 0;
    v = v * 10 + (texto[i] - '0');
  }
  return negativo ? -v : v;
}

// A field that would run past the end of the record reads as zero, so a short record still gets a
// key of the usual form. The sign of the offset is tested first because the cast would turn a
// negative one into a huge number.
template <typename T>
T lerCampo(std::span<const uint8_t> registro, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) + sizeof(T) > registro.size()) return T{};
  return plat::readLE<T>(registro.data() + offset);
}

// The text of a field element: up to its first zero byte, at most the width.
std::string_view textoCampo(std::span<const uint8_t> registro, int offset, int largura) {
  // The result is a view into the record's own bytes, valid only while they stay in place and
  // unchanged. A field that crosses the end of the record is cut there.
  if (offset < 0 || static_cast<std::size_t>(offset) >= registro.size()) return {};
  std::size_t fim = std::min(registro.size(), static_cast<std::size_t>(offset + largura));
  const char* p = reinterpret_cast<const char*>(registro.data()) + offset;
  std::size_t n = 0;
  while (offset + n < fim && p[n] != '\0') ++n;
  return std::string_view(p, n);
}

// comZeros appended to a key being composed: a probe composes one key per
// record it reads, into a text that keeps its capacity.
void anexarComZeros(std::string& destino, const char* formato, ...) __attribute__((format(printf, 2, 3)));
// The 64 bytes suit the short integer formats used in this class; values go through chaveValor
// instead, since a large double needs more. A negative result of vsnprintf makes the loop append
// nothing.
void anexarComZeros(std::string& destino, const char* formato, ...) {
  char texto[64];
  va_list args;
  va_start(args, formato);
  int n = std::vsnprintf(texto, sizeof texto, formato, args);
  va_end(args);
  for (int i = 0; i < std::min<int>(n, sizeof texto - 1); ++i)
    destino += texto[i] == ' ' ? '0' : texto[i] == '.' ? ',' : texto[i];
}

// Relies on the declaration order of QWTiposCampos: a type inserted between these two also gets
// the width check of ValidaTamanho.
bool tipoDocumento(QWTiposCampos t) { return t >= qwCNPJ && t <= qwClassificacao; }

// The option code an option byte reads as: the last option whose code equals
// the byte (taken as signed 8 bits), else the first option's code; 255 when
// the field has no options.
unsigned codigoOpcao(const QWDefineCampos& campo, uint8_t byte) {
  // The codes are the elements at odd positions. With {"x", "1", "a", "2", "b"}, byte 2 matches at
  // i = 3, posicao becomes 4 and opcoes[3] gives 2; byte 7 matches nothing and gives the first
  // code, 1. Fewer than five elements means at most two codes, and the first is taken without
  // comparing.
  const auto& opcoes = campo.getOpcoes();
  if (opcoes.empty()) return 255;
  std::size_t posicao = 0;
  if (opcoes.size() >= 5) {
    for (std::size_t i = 1; i < opcoes.size(); i += 2)
      if (inteiroDe(opcoes[i]) == static_cast<int8_t>(byte)) posicao = i + 1;
  }
  // 0 can stand for "no match" because a match sets posicao to 2 or more.
  if (posicao == 0) posicao = 2;
  if (posicao - 1 >= opcoes.size()) return 255;
  return static_cast<unsigned>(inteiroDe(opcoes[posicao - 1]));
}

}  // namespace

// A byte outside the list comes back unchanged. The two lists pair by position, so a new letter
// needs an entry at the same place in both; the assertion catches only a difference in length.
unsigned char ChavesTabela::TransformaCaracEspeciais(unsigned char* c) {
  // Windows-1252 bytes of "áéíóúàèìòùÁÉÍÓÚÀÈÌÒÙäëïöüÄËÏÖÜãõÃÕâêîôûÂÊÎÔÛçÇ&Ÿÿ".
  static constexpr unsigned char de[] = {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9, 0xC1, 0xC9, 0xCD,
                                         0xD3, 0xDA, 0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xC4,
                                         0xCB, 0xCF, 0xD6, 0xDC, 0xE3, 0xF5, 0xC3, 0xD5, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB,
                                         0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE7, 0xC7, '&',  0x9F, 0xFF};
  static constexpr char para[] = "AEIOUAEIOUAEIOUAEIOUAEIOUAEIOUAOAOAEIOUAEIOUCCEYY";
  static_assert(sizeof de == sizeof para - 1);
  for (std::size_t i = 0; i < sizeof de; ++i)
    if (*c == de[i]) {
      *c = static_cast<unsigned char>(para[i]);
      break;
    }
  return *c;
}

// Folded into a second string because dropped characters make the result shorter than the text
// being read.
void ChavesTabela::TransfChaveTextoBD(std::string& texto, bool maiusculas, bool exata) {
  std::string dobrado;
  dobrado.reserve(texto.size());
  anexarTextoChave(dobrado, texto, maiusculas, exata);
  texto.swap(dobrado);
}

// Record keys and search keys both fold their texts here, so a change to the rules moves both
// sides together, but indexes already ordered by the old rules would no longer match. Without
// `exata`, "São João, 12" becomes "SAOJOAO12"; with it, blanks, accents and punctuation stay.
void ChavesTabela::anexarTextoChave(std::string& destino, std::string_view texto, bool maiusculas, bool exata) {
  for (char ch : texto) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!exata) {
      if (!digito(c) && !letraAscii(c)) TransformaCaracEspeciais(&c);
      // Asked again after the folding: what the table did not turn into a letter, such as a blank,
      // a comma or 'ñ', leaves the key.
      if (!digito(c) && !letraAscii(c)) continue;
    }
    destino += static_cast<char>(maiusculas ? plat::cp1252::upper(c) : c);
  }
}

// Must give, type by type, the same text as formatarChaveBuscaBD gives for the same value; a width
// or format changed in only one of them makes searches miss.
void ChavesTabela::anexarChaveBD(int campo, std::span<const uint8_t> registro, std::string& chave) const {
  if (!tabela_ || campo < 0 || campo >= tabela_->CamposDef.Count()) {
    chave += ' ';
    return;
  }
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const int off = c.Offset;
  const int largura = c.getTamanhoNoRegistro();
  // The key may already hold earlier fields of the index, so the padding is counted from where
  // this field starts.
  const std::size_t inicio = chave.size();
  // Texts are left-aligned in the field's width, never cut.
  auto completar = [&] {
    if (chave.size() - inicio < static_cast<std::size_t>(largura))
      chave.append(static_cast<std::size_t>(largura) - (chave.size() - inicio), ' ');
  };
  // The integer widths hold the largest stored value: five digits of a uint16_t in 6, and the
  // eleven characters of the lowest int32_t in 11. Dates are ordered as plain numbers, 20240305 as
  // "00020240305", which is why the search side rearranges a typed date.
  switch (c.getTipo()) {
    case qwCodigoChar: return anexarComZeros(chave, "%2u", static_cast<unsigned>(lerCampo<uint8_t>(registro, off)));
    case qwCaractere: return anexarComZeros(chave, "%3u", codigoOpcao(c, lerCampo<uint8_t>(registro, off)));
    case qwCodigo:
    case qwCodigoAutoInc:
    case qwDataAno: return anexarComZeros(chave, "%6u", static_cast<unsigned>(lerCampo<uint16_t>(registro, off)));
    case qwCodigoLong:
    case qwCodigoAutoIncLong:
    case qwData:
    case qwDataMesAno: return anexarComZeros(chave, "%11d", lerCampo<int32_t>(registro, off));
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: chave += chaveValor(lerCampo<double>(registro, off)); return;
    case qwValorDown: chave += chaveValor(static_cast<double>(lerCampo<float>(registro, off))); return;
    case qwHiperTexto: return;
    case qwTexto:
      anexarTextoChave(chave, textoCampo(registro, off, largura), true, c.getComparacaoExata());
      return completar();
    case qwCRC:
    case qwUF: anexarTextoChave(chave, textoCampo(registro, off, largura), true, false); return completar();
    default: chave += textoCampo(registro, off, largura); return completar();
  }
}

// The fields follow one another with no separator, in the order of PosicaoCampos, so the first one
// weighs most in the comparison. The padding of each field is what keeps the next one at the same
// place in every key.
void ChavesTabela::comporChaveEm(int indice, std::span<const uint8_t> registro, std::string& chave) const {
  chave.clear();
  if (!tabela_ || indice < 0 || indice >= tabela_->IndicesDef.Count()) return;
  const QWDefineIndices& ind = tabela_->IndicesDef[indice];
  for (int i = 0; i < ind.QuantidadeCampos; ++i)
    anexarChaveBD(ind.PosicaoCampos[static_cast<std::size_t>(i)], registro, chave);
}

namespace {
// Part `n` of a ";"-separated text; empty when there are fewer parts.
std::string parteDe(const std::string& texto, int n) {
  // In "10;20;30", part 1 starts at 3, after the first ';', and ends before the one at 5: "20". A
  // ';' cannot be part of a search value, since nothing escapes it.
  std::size_t inicio = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t p = texto.find(';', inicio);
    if (p == std::string::npos) return {};
    inicio = p + 1;
  }
  std::size_t fim = texto.find(';', inicio);
  return texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
}
}  // namespace

std::string ChavesTabela::GVBuscaBD(int elemento, const std::string& texto, QWTiposCampos tipo, int campo) const {
  std::string parte = parteDe(texto, elemento);
  std::string nome = tabela_ && campo >= 0 && campo < tabela_->CamposDef.Count()
                         ? tabela_->CamposDef[campo].getDisplayName()
                         : std::string();
  // The characters are checked before the length because ValidaTamanho reads numbers with
  // inteiroDe, which gives 0 for a text with a stray letter: "12a" would pass there as a small
  // code.
  if (!ValidaDigitos(parte, tipo))
    throw plat::Exception("'" + plat::cp1252::toUtf8(parte) +
                          "' cont\u00e9m caractere(s) inv\u00e1lido(s) para 'Tipo' de campo "
                          "informado:'" +
                          nome + "'");
  // A shorter part of a fixed-length type is taken: a date typed without the
  // day's leading zero must still be found.
  if (ValidaTamanho(parte, tipo, campo) > 0)
    throw plat::Exception("'" + plat::cp1252::toUtf8(parte) +
                          "' t\u00eam tamanho de entrada inv\u00e1lido para 'Tipo' de campo "
                          "informado:'" +
                          nome + "'");
  return parte;
}

std::string ChavesTabela::formatarChaveBuscaBD(int parte, int campo, const std::string& busca) const {
  // The same single blank that anexarChaveBD appends for a field the table lacks, so both keys
  // keep the same layout.
  if (!tabela_ || campo < 0 || campo >= tabela_->CamposDef.Count()) return " ";
  QWDefineCampos& c = tabela_->CamposDef[campo];
  const QWTiposCampos tipo = c.getTipo();
  // Returns before its part is checked, yet the part still counts: the field after a memo takes
  // the part after it.
  if (tipo == qwHiperTexto) return {};
  std::string t = GVBuscaBD(parte, busca, tipo, campo);
  const int largura = c.getTamanhoNoRegistro();
  switch (tipo) {
    case qwCodigoChar: return comZeros("%2u", static_cast<unsigned>(inteiroDe(t)));
    // The typed number goes in as it is, without a look at the field's options, while the record
    // side first maps its byte to an option's code.
    case qwCaractere: return comZeros("%3u", static_cast<unsigned>(inteiroDe(t)));
    case qwCodigo:
    case qwCodigoAutoInc:
    case qwDataAno: return comZeros("%6u", static_cast<unsigned>(inteiroDe(t)));
    case qwCodigoLong:
    case qwCodigoAutoIncLong: return comZeros("%11d", static_cast<int>(inteiroDe(t)));
    // "5032024" is padded to "05032024" and rearranged to 20240305, giving "00020240305", the form
    // of the record's key. An empty part gives a key of eleven zeros.
    case qwData: {
      // ddmmyyyy, a missing leading zero restored, becomes yyyymmdd.
      std::string d = comZeros("%8d", static_cast<int>(inteiroDe(t)));
      // Keeps the substr calls below within eight characters.
      if (d.size() != 8) return comZeros("%11d", static_cast<int>(inteiroDe(t)));
      return comZeros("%11d", static_cast<int>(inteiroDe(d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2))));
    }
    // Month and year: "32024" becomes "032024", then 202403 and the key "00000202403".
    case qwDataMesAno: {
      std::string d = comZeros("%6d", static_cast<int>(inteiroDe(t)));
      if (d.size() != 6) return comZeros("%11d", static_cast<int>(inteiroDe(t)));
      return comZeros("%11d", static_cast<int>(inteiroDe(d.substr(2, 4) + d.substr(0, 2))));
    }
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: return chaveValor(StrToValor(t));
    // Rounded through float because the record holds one: 1234.1 as a float prints as 1234.099976,
    // and the key of the unrounded double would never equal it.
    case qwValorDown: return chaveValor(static_cast<double>(static_cast<float>(StrToValor(t))));
    case qwTexto: TransfChaveTextoBD(t, true, c.getComparacaoExata()); return larguraFixa(std::move(t), largura);
    case qwCRC:
    case qwUF: TransfChaveTextoBD(t, true, false); return larguraFixa(std::move(t), largura);
    default: return larguraFixa(std::move(t), largura);
  }
}

// Parts missing at the end count as empty: "5" on an index of two qwCodigoLong fields gives
// "00000000005" followed by eleven zeros, and a missing text part gives blanks. Parts beyond the
// index's fields are ignored.
std::string ChavesTabela::comporChaveBusca(int indice, const std::string& busca) const {
  if (!tabela_ || indice < 0 || indice >= tabela_->IndicesDef.Count()) return {};
  const QWDefineIndices& ind = tabela_->IndicesDef[indice];
  std::string chave;
  for (int i = 0; i < ind.QuantidadeCampos; ++i)
    chave += formatarChaveBuscaBD(i, ind.PosicaoCampos[static_cast<std::size_t>(i)], busca);
  return chave;
}

// ---- Checks of typed values --------------------------------------------------------

bool ChavesTabela::ValidaDigitos(const std::string& valor, QWTiposCampos tipo) {
  // Free texts take any character, and an empty value passes for every type. For the others, only
  // characters that are not digits reach the second switch; qwCodigoAutoIncLong has no case there,
  // so it takes no '-', unlike qwCodigoLong.
  switch (tipo) {
    case qwTexto:
    case qwHiperTexto:
    case qwCRC:
    case qwUF: return true;
    default: break;
  }
  for (std::size_t i = 0; i < valor.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(valor[i]);
    if (digito(c)) continue;
    switch (tipo) {
      case qwCodigoLong:
        if (c == '-') continue;
        return false;
      case qwValor:
      case qwValorDown:
      case qwMoeda:
      case qwMoedaSigned:
        if (c == '.' || c == ',' || c == '-') continue;
        return false;
      case qwInscricaoEstadual:
        if (i == 0 && (c == 'P' || c == 'p')) continue;
        return false;
      case qwCNPJ:
      case qwInscricaoMista:
        // The alphanumeric CNPJ: letters in the first twelve positions.
        if (i < 12 && letraAscii(c)) continue;
        return false;
      default: return false;
    }
  }
  return true;
}

int ChavesTabela::ValidaTamanho(const std::string& valor, QWTiposCampos tipo, int campo) const {
  const int n = static_cast<int>(valor.size());
  if (tipo == qwTexto || tipoDocumento(tipo)) {
    int largura = tabela_ && campo >= 0 && campo < tabela_->CamposDef.Count()
                      ? tabela_->CamposDef[campo].getTamanhoNoRegistro()
                      : 0;
    // The longest text accepted is one byte shorter than the field. For an unknown field the width
    // is 0, so even an empty text of these types is refused.
    if (n > largura - 1) return 1;
  }
  switch (tipo) {
    case qwTexto: return n > 1000 ? 1 : 0;
    case qwHiperTexto: return n > 999999 ? 1 : 0;
    case qwCaractere: return n > 3 ? 1 : 0;
    // Length and value are both tested: "999" has a valid length but does not fit a byte.
    case qwCodigoChar: return n > 3 || inteiroDe(valor) >= 256 ? 1 : 0;
    case qwCodigo:
    case qwCodigoAutoInc: return n > 5 || inteiroDe(valor) > 65535 ? 1 : 0;
    case qwCodigoLong:
    case qwCodigoAutoIncLong: return n > 9 || inteiroDe(valor) > 999999999 ? 1 : 0;
    // The fixed-length types return the difference itself: seven characters give -1, which
    // GVBuscaBD accepts, and nine give 1, which it refuses.
    case qwData: return n - 8;
    case qwDataMesAno: return n - 6;
    case qwDataAno: return n - 4;
    case qwCNPJ: return n - 14;
    case qwCPF: return n - 11;
    case qwCEI: return n - 12;
    case qwPIS: return n - 11;
    case qwCRC: return n - 11;
    case qwCEP: return n - 8;
    case qwUF: return n - 2;
    case qwValor:
    case qwMoeda:
    case qwMoedaSigned: return n >= 16 ? 1 : 0;
    case qwValorDown: return n > 6 ? 1 : 0;
    case qwInscricaoMista:
      // 11, 12 and 14 characters are right lengths; 13 is refused although 14 is not, and 10 or
      // fewer count as short.
      if (n > 14) return 1;
      if (n <= 10) return -1;
      return n == 13 ? 1 : 0;
    case qwTelefone:
      if (n <= 10) return n - 10;
      return n <= 12 ? 0 : 1;
    default: return 0;
  }
}
