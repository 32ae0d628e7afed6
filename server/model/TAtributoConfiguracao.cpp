/*
 * Adds a message kind to a system entry: the property table carries its number, fromJSON reads it,
 * and two lookups relate the codes to texts.
 */
#include "server/model/TAtributoConfiguracao.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TAtributoConfiguracao::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::inteiro<&TAtributoConfiguracao::fTipo>("tipo")}, TSistema::listaPropriedades());
  return lista;
}

const TListaPropriedades& TAtributoConfiguracao::propriedades() const { return listaPropriedades(); }

void TAtributoConfiguracao::fromJSON(const nlohmann::ordered_json& json) {
  TSistema::fromJSON(json);
  // An absent key keeps the current kind.
  if (const auto* v = mjson::par(json, "tipo")) fTipo = mjson::inteiroOuZero(*v);
}

// Not the inverse of getTipoTextual: "tmvnVNErro" gives 10002, which is displayed as "Erro", but
// "Erro" passed here gives 0. A new kind needs a line in both.
TipoMensagemVN TAtributoConfiguracao::StrToEnum(const std::string& texto) const {
  if (texto == "tmvnVNErro") return 10002;
  if (texto == "tmvnInterrupcao") return 10001;
  if (texto == "tmvnInformacao") return 10004;
  if (texto == "tmvnSucesso") return 10003;
  if (texto == "tmvnAtualizacao") return 10005;
  return 0;
}

std::string TAtributoConfiguracao::getTipoTextual() const {
  switch (fTipo) {
    case 10001: return "Interrupção";
    case 10002: return "Erro";
    case 10003: return "Sucesso";
    case 10004: return "Informação";
    case 10005: return "Atualização";
    default: return {};
  }
}
