/*
 * Maps one log line to and from JSON in two passes: the base class works from the property table,
 * then this class handles what needs its own form, the date as text and the request.
 */
#include "server/model/TLog.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TLog::listaPropriedades() {
  static const TListaPropriedades lista = juntar(
      {prop::inteiro<&TLog::fId>("id"), prop::real<&TLog::fDataHora>("dataHora"),
       prop::texto<&TLog::fMensagem>("mensagem"), prop::objetoExterno("jsRequisicao"),
       prop::inteiro<&TLog::fCodigoHistoricoAgendamento>("codigoHistoricoAgendamento"),
       prop::inteiro<&TLog::fCodigoHistoricoTarefa>("codigoHistoricoTarefa"), prop::inteiro<&TLog::fTipo>("tipo")},
      TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TLog::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TLog::toJSON() const {
  auto json = TClasseBase::toJSON();
  mjson::addTexto(*json, "dataHora", plat::dateTimeToStr(fDataHora));
  // Without a request the value is the four-letter string, not a JSON null; fromJSON keeps it as a
  // string value, so getJsRequisicao is then not null.
  mjson::addTexto(*json, "jsRequisicao", fJsRequisicao ? mjson::texto(*fJsRequisicao) : std::string("null"));
  return json;
}

void TLog::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  fTipo = mjson::inteiroOuZero(mjson::parObrigatorio(json, "tipo"));
  // The request comes back as the value it was sent as: an object stays an
  // object, the string this class writes stays a string.
  if (const auto* requisicao = mjson::par(json, "jsRequisicao")) fJsRequisicao = mjson::copia(*requisicao);
  // Read last: when the text is bad, the type and the request already hold their new values.
  fDataHora = plat::strToDateTime(mjson::valorTexto(mjson::parObrigatorio(json, "dataHora")));
}
