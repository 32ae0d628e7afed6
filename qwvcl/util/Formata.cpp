/*
 * Turns stored amounts, dates and registration numbers into display texts. The number layouts are
 * lists of separators that layout passes to insere, working on decoded UTF-32 so that an accented
 * character still counts as one position. Dates are cut out at fixed positions instead, and an
 * amount is rounded first, so that its sign, zero test and grouping all follow the rounded text.
 * Apart from amounts, the characters are not checked to be digits.
 */
#include "qwvcl/util/Formata.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Miscelan.h"

namespace {

// Separator layouts place each separator at a 1-based character position of
// the text as it stands after the previous insertions.
using Insercao = std::pair<std::size_t, std::u32string_view>;

// Entries must be listed from left to right, since each position counts the separators already
// placed. "12345678901" with 4, 8 and 12 becomes "123.45678901", then "123.456.78901", then
// "123.456.789-01".
std::u32string insere(std::u32string t, std::initializer_list<Insercao> insercoes) {
  for (const auto& [posicao, separador] : insercoes) {
    const std::size_t i = posicao - 1;
    t.insert(i < t.size() ? i : t.size(), separador);
  }
  return t;
}

std::string layout(std::string_view texto, std::initializer_list<Insercao> insercoes) {
  // Without this exit an empty text would come back as a bare row of separators.
  if (texto.empty()) return {};
  return plat::utf8::encode(insere(plat::utf8::decode(texto), insercoes));
}

// Date layouts read fixed character positions; a shorter text cannot hold them.
std::u32string textoDeData(std::string_view data) {
  std::u32string t = plat::utf8::decode(data);
  if (t.size() < 6)
    throw plat::Exception("Data incompleta: \"" + std::string(data) +
                          "\" (esperados 8 dígitos de dia, mês e ano, ou 6 de mês e ano)");
  return t;
}

std::string formataData(std::string_view data, std::u32string_view barra) {
  const std::u32string t = textoDeData(data);
  std::u32string r;
  if (t.size() == 8) {
    r.append(t, 6, 2).append(barra).append(t, 4, 2).append(barra).append(t, 0, 4);
  } else {
    r.append(t, 4, 2).append(barra).append(t, 0, 4);
  }
  return plat::utf8::encode(r);
}

}  // namespace

std::string FormValor(std::string_view valor, TipoFormataValor tipo, short decimais) {
  if (valor.empty()) throw plat::Exception("Valor vazio não pode ser formatado");
  bool negativo = false;
  // The sign comes off here, so rounding and the zero test see only the magnitude; it is put back
  // at the end as a letter or a dash.
  if (valor[0] == '-') {
    negativo = true;
    valor.remove_prefix(1);
  }
  std::string t = Redondo(StrToValor(valor), decimais);

  // Below half a unit of the last decimal shown the amount is zero and loses its sign.
  static constexpr double limites[] = {0.99, 0.099, 0.0099, 0.00099, 0.000099, 0.0000099, 0.00000099};
  // The limit lies just under one unit of the last decimal, and the rounded text is compared with
  // it: with 2 decimals, "0.00" is below 0.0099 and counts as zero, while "0.01" keeps its sign.
  const double limite = decimais >= 0 && decimais <= 6 ? limites[decimais] : 0.0;
  const bool zero = StrToValor(t) < limite;

  const auto ponto = t.find('.');
  if (ponto != std::string::npos) t[ponto] = ',';
  if (!t.empty() && t[0] == ',') t.insert(0, 1, '0');

  // For "12345,68" the comma has index 5, so q starts at 3 and a point goes in at index 2, giving
  // "12.345,68"; the next q is 0 and ends the loop. For "123,45" q starts at 1, which keeps a
  // point from landing in front of the first digit.
  const auto virgula = t.find(',');
  if (virgula != std::string::npos) {
    // The comma at 1-based position p: points go in at p - 3, p - 6, ... while above 1.
    for (long q = static_cast<long>(virgula) + 1 - 3; q > 1; q -= 3) t.insert(static_cast<std::size_t>(q - 1), 1, '.');
  }

  if (tipo == 0 || tipo == 1) {
    if (zero) return t + ' ';
    const bool credito = (tipo == 0) == negativo;
    return t + (credito ? 'C' : 'D');
  }
  if (negativo && !zero) t.insert(0, 1, '-');
  return t;
}

std::string FormData(std::string_view data) { return formataData(data, U"/"); }

std::string FormDataSB(std::string_view data) { return formataData(data, U""); }

std::string ReFormData(std::string_view data) {
  const std::u32string t = textoDeData(data);
  std::u32string r;
  if (t.size() == 8) {
    r.append(t, 4, 4).append(t, 2, 2).append(t, 0, 2);
  } else {
    r.append(t, 2, 4).append(t, 0, 2);
  }
  return plat::utf8::encode(r);
}

// The letters of an alphanumeric CNPJ are capitals, however they were typed.
std::string FormCNPJ(std::string_view cnpj) {
  std::string maiusculas(cnpj);
  for (char& c : maiusculas)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return layout(maiusculas, {{3, U"."}, {7, U"."}, {11, U"/"}, {16, U"-"}});
}

std::string FormCPF(std::string_view cpf) { return layout(cpf, {{4, U"."}, {8, U"."}, {12, U"-"}}); }

std::string FormCEI(std::string_view cei) { return layout(cei, {{3, U"."}, {7, U"."}, {13, U"/"}}); }

std::string FormPIS(std::string_view pis) { return layout(pis, {{4, U"."}, {10, U"."}, {13, U"-"}}); }

std::string FormCRC(std::string_view crc) { return layout(crc, {{10, U"/"}, {12, U"-"}}); }

std::string FormCep(std::string_view cep) {
  if (cep.empty()) return "-";
  return layout(cep, {{6, U"-"}});
}

std::string FormTelefone(std::string_view telefone) {
  if (telefone.empty()) return {};
  // "01133334444" grows to "(01133334444", "(0xx1133334444" and "(0xx11) 33334444" before the dash
  // goes in. These separators alone make five characters, so end() - 4 stays inside the text even
  // for a very short number.
  std::u32string t = insere(plat::utf8::decode(telefone), {{1, U"("}, {3, U"xx"}, {7, U") "}});
  // The dash splits off the last four digits, for eight- and nine-digit numbers alike.
  t.insert(t.end() - 4, U'-');
  return plat::utf8::encode(t);
}

std::string FormInscricaoMista(std::string_view inscricao) {
  switch (plat::utf8::length(inscricao)) {
    case 11: return FormCPF(inscricao);
    case 12: return FormCEI(inscricao);
    case 14: return FormCNPJ(inscricao);
    default: return std::string(inscricao);
  }
}

std::string FormClassif(std::string_view codigo, std::string_view padrao) {
  if (padrao.empty()) return std::string(codigo);
  const std::u32string c = plat::utf8::decode(codigo);
  std::u32string r;
  std::size_t usados = 0;
  for (const std::string& item : plat::split(padrao, ',')) {
    const int largura = plat::strToIntDef(item, 0);
    const std::size_t n = largura > 0 ? static_cast<std::size_t>(largura) : 0;
    // The guard is needed because append throws when the start lies past the end of the code;
    // usados keeps growing after the code runs out, and the remaining levels stay empty.
    if (usados < c.size()) r.append(c, usados, n);
    usados += n;
    r += U'.';
  }
  // Every level wrote a point after itself, so the last one is surplus.
  r.pop_back();
  return plat::utf8::encode(r);
}
