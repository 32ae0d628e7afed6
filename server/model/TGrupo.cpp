/*
 * Converts a group together with its nested permissions. The base handles id and descricao through
 * the table. The list entry there has only a name, so the array is built and read here, with each
 * TPermissao converting itself.
 */
#include "server/model/TGrupo.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TGrupo::listaPropriedades() {
  static const TListaPropriedades lista = juntar(
      {prop::inteiro<&TGrupo::fId>("id"), prop::texto<&TGrupo::fDescricao>("descricao"), prop::lista("permissoes")},
      TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TGrupo::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TGrupo::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto permissoes = mjson::novoArray();
  for (int i = 0; i < fPermissoes.count(); ++i) mjson::arrayAdd(*permissoes, fPermissoes.get(i)->toJSON());
  mjson::addValor(*json, "permissoes", std::move(permissoes));
  return json;
}

void TGrupo::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "permissoes")) {
    const auto& permissoes = mjson::comoArray(*v, "permissoes");
    for (std::size_t i = 0; i < mjson::tamanho(permissoes); ++i) {
      // Filled before it is added: an item that raises is freed, while those added earlier stay in
      // the group.
      auto permissao = std::make_unique<TPermissao>();
      permissao->fromJSON(mjson::item(permissoes, i));
      fPermissoes.add(std::move(permissao));
    }
  }
}
