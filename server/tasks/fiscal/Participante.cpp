/*
 * Normalises a party's state registration and telephone by length and prefix alone; neither
 * function checks that the characters are digits.
 */
#include "server/tasks/fiscal/Participante.h"

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"

namespace {
std::string zerosAEsquerda(const std::string& s, std::size_t tamanho) {
  return s.size() < tamanho ? std::string(tamanho - s.size(), '0') + s : s;
}
}  // namespace

std::string inscricaoEstadualParticipante(const std::string& ie, const std::string& uf) {
  const std::string valor = plat::trim(plat::utf8::upper(ie));
  if (valor.empty() || valor == "ISENTO" || valor == "ISENTA") return {};
  if (uf == "RS") return zerosAEsquerda(valor, 10);
  if (uf == "ES" || uf == "CE") return zerosAEsquerda(valor, 9);
  // Other lengths pass unchanged: 11 characters gain two zeros, 12 gain none.
  if (uf == "MG" && valor.size() == 11) return zerosAEsquerda(valor, 13);
  return valor;
}

std::string telefoneParticipante(const std::string& fone) {
  std::string t = fone;
  // A 13-character number starting with "55" comes out with 11, which neither later step changes;
  // one of 12 keeps its "55".
  if (t.size() > 12 && t.compare(0, 2, "55") == 0) t.erase(0, 2);
  if (t.size() > 12) t.erase(0, t.size() - 12);
  if (t.size() <= 10) t.insert(0, 11 - t.size(), '0');
  return t;
}
