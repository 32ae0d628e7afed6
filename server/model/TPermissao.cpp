/*
 * Maps a permission to and from JSON. The description and id go through the property table, while
 * the pairs in "sistemas" are written and read here as an array of objects.
 */
#include "server/model/TPermissao.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TPermissao::listaPropriedades() {
  static const TListaPropriedades lista = juntar({prop::texto<&TPermissao::fDescricao>("descricao"),
                                                  prop::inteiro<&TPermissao::fId>("id"), prop::lista("sistemas")},
                                                 TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TPermissao::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TPermissao::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto sistemas = mjson::novoArray();
  for (int i = 0; i < fSistemas.count(); ++i) mjson::arrayAdd(*sistemas, fSistemas.get(i)->toJSON());
  mjson::addValor(*json, "sistemas", std::move(sistemas));
  return json;
}

void TPermissao::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "sistemas")) {
    const auto& sistemas = mjson::comoArray(*v, "sistemas");
    // Items are added to those already held: reading two pairs twice into one object leaves four.
    // For a fresh set, start from a new object or clear getSistemas() first.
    for (std::size_t i = 0; i < mjson::tamanho(sistemas); ++i) {
      auto sistema = std::make_unique<TAtributoSistema>();
      sistema->fromJSON(mjson::item(sistemas, i));
      fSistemas.add(std::move(sistema));
    }
  }
}
