/*
 * Maps the list of log lines to and from a JSON object. The property table names "mensagens" only
 * as a list, so toJSON and fromJSON carry its elements themselves, after the base class has done
 * its part.
 */
#include "server/model/TListaLogs.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TListaLogs::listaPropriedades() {
  static const TListaPropriedades lista = juntar({prop::lista("mensagens")}, TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TListaLogs::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TListaLogs::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto mensagens = mjson::novoArray();
  for (int i = 0; i < fMensagens.count(); ++i) mjson::arrayAdd(*mensagens, fMensagens.get(i)->toJSON());
  mjson::addValor(*json, "mensagens", std::move(mensagens));
  return json;
}

void TListaLogs::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  fMensagens.clear();
  const auto* mensagens = mjson::par(json, "mensagens");
  if (!mensagens || !mjson::ehArray(*mensagens)) return;
  for (std::size_t i = 0; i < mjson::tamanho(*mensagens); ++i) {
    // Each log joins the list only once fully read; if its reading raises, that log is freed and
    // the earlier ones stay.
    auto log = std::make_unique<TLog>();
    log->fromJSON(mjson::item(*mensagens, i));
    fMensagens.add(std::move(log));
  }
}
