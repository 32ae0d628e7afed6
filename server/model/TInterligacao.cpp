/*
 * Converts an integration kind and the system it owns. The system exists from construction on and
 * reading fills it in place, so references taken from getSistema stay valid. The kind travels as
 * its number and is handled here, because its table entry has no accessor.
 */
#include "server/model/TInterligacao.h"

#include "server/model/TPropriedades.h"

TInterligacao::TInterligacao() : fSistema(std::make_unique<TSistema>()) {}

const TListaPropriedades& TInterligacao::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::enumeracao("tipoInterligacao"), prop::texto<&TInterligacao::fDescricao>("descricao"),
              prop::objeto<&TInterligacao::fSistema>("sistema")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TInterligacao::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TInterligacao::toJSON() const {
  auto json = TClasseBase::toJSON();
  mjson::addInteiro(*json, "tipoInterligacao", fTipoInterligacao);
  return json;
}

void TInterligacao::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* tipo = mjson::par(json, "tipoInterligacao")) {
    // The cast does not compare the number with the enumerators, so an unknown one is kept as it
    // came.
    fTipoInterligacao = static_cast<TipoInterligacao>(mjson::inteiroOuZero(*tipo));
  }
  if (const auto* sistema = mjson::par(json, "sistema")) fSistema->fromJSON(mjson::comoObjeto(*sistema, "sistema"));
}
