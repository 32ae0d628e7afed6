/*
 * Carries one attribute code next to a system's data; the code is an enumeration, which the base
 * mapping skips, so both directions handle it by hand after the system's own part.
 */
#include "server/model/TAtributoSistema.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TAtributoSistema::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::enumeracao("atributo"), prop::texto<&TAtributoSistema::fDescricaoAtributo>("descricaoAtributo")},
             TSistema::listaPropriedades());
  return lista;
}

const TListaPropriedades& TAtributoSistema::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TAtributoSistema::toJSON() const {
  auto json = TSistema::toJSON();
  mjson::addInteiro(*json, "atributo", fAtributo);
  return json;
}

void TAtributoSistema::fromJSON(const nlohmann::ordered_json& json) {
  TSistema::fromJSON(json);
  // An absent key keeps the current attribute.
  if (const auto* v = mjson::par(json, "atributo")) fAtributo = static_cast<TipoAtributo>(mjson::inteiroOuZero(*v));
}
