/*
 * Maps a notification to and from JSON. Both of its own table entries carry just a name and a
 * kind, so the overrides move the lines and the number themselves.
 */
#include "server/model/TNotificacao.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TNotificacao::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::objetoExterno("listaDescricao"), prop::enumeracao("tipo")}, TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TNotificacao::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TNotificacao::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto linhas = mjson::novoArray();
  for (const std::string& linha : fListaDescricao) mjson::arrayAddTexto(*linhas, linha);
  mjson::addValor(*json, "listaDescricao", std::move(linhas));
  // An untouched notification sends 10001, the number of tnNormal.
  mjson::addInteiro(*json, "tipo", fTipo);
  return json;
}

void TNotificacao::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "tipo")) fTipo = static_cast<TipoNotificacao>(mjson::inteiroOuZero(*v));
  if (const auto* v = mjson::par(json, "listaDescricao")) {
    const auto& linhas = mjson::comoArray(*v, "listaDescricao");
    for (std::size_t i = 0; i < mjson::tamanho(linhas); ++i) {
      // Nothing is cleared first: reading two lines and then three into the same object leaves
      // five.
      fListaDescricao.push_back(mjson::valorTexto(mjson::item(linhas, i)));
    }
  }
}
