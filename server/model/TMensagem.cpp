/*
 * Maps a user message to and from JSON. The property table drives the base class's generic pass;
 * the overrides then add the date and time as text, and the enumeration and the two flags, which
 * the table lists without access functions. The two system objects live as long as the message and
 * are read in place.
 */
#include "server/model/TMensagem.h"

#include "server/model/TPropriedades.h"

// Both objects exist from the start because the getters and fromJSON dereference them without a
// check, and no method here replaces them.
TMensagem::TMensagem() : fSistemaDestino(std::make_unique<TSistema>()), fSistemaOrigem(std::make_unique<TSistema>()) {}

const TListaPropriedades& TMensagem::listaPropriedades() {
  // data and hora are listed as reals, the stored form of the two TDateTime fields; their text
  // form exists only in toJSON and fromJSON.
  static const TListaPropriedades lista =
      juntar({prop::inteiro<&TMensagem::fId>("id"), prop::objeto<&TMensagem::fSistemaDestino>("sistemaDestino"),
              prop::objeto<&TMensagem::fSistemaOrigem>("sistemaOrigem"), prop::texto<&TMensagem::fCpfCnpj>("cpfCnpj"),
              prop::real<&TMensagem::fData>("data"), prop::real<&TMensagem::fHora>("hora"),
              prop::inteiro<&TMensagem::fTipo>("tipo"), prop::texto<&TMensagem::fTitulo>("titulo"),
              prop::texto<&TMensagem::fMensagem>("mensagem"), prop::texto<&TMensagem::fIdentificador>("identificador"),
              prop::enumeracao("operacao"), prop::inteiro<&TMensagem::fNumeroDocumento>("numeroDocumento"),
              prop::inteiro<&TMensagem::fLinha>("linha"), prop::texto<&TMensagem::fRegistro>("registro"),
              prop::inteiro<&TMensagem::fCampo>("campo"), prop::inteiro<&TMensagem::fLancamento>("lancamento"),
              prop::texto<&TMensagem::fNomeEmpresa>("nomeEmpresa"), prop::enumeracao("visualizada"),
              prop::enumeracao("notificada")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TMensagem::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TMensagem::toJSON() const {
  auto json = TClasseBase::toJSON();
  mjson::addTexto(*json, "data", plat::dateToStr(fData));
  mjson::addTexto(*json, "hora", plat::timeToStr(fHora));
  // Written as its number: a message left at tovnOutros sends 10007.
  mjson::addInteiro(*json, "operacao", fOperacao);
  mjson::addBool(*json, "visualizada", fVisualizada);
  mjson::addBool(*json, "notificada", fNotificada);
  return json;
}

void TMensagem::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "sistemaDestino")) {
    // Fills the existing object instead of making a new one, so references taken from
    // getSistemaDestino stay valid.
    fSistemaDestino->fromJSON(mjson::comoObjeto(*v, "sistemaDestino"));
  }
  if (const auto* v = mjson::par(json, "sistemaOrigem")) {
    fSistemaOrigem->fromJSON(mjson::comoObjeto(*v, "sistemaOrigem"));
  }
  if (const auto* v = mjson::par(json, "data")) fData = plat::strToDate(mjson::valorTexto(*v));
  if (const auto* v = mjson::par(json, "hora")) fHora = plat::strToTime(mjson::valorTexto(*v));
  // The cast does no range check, so a value such as 0 can be stored although no enumerator has
  // it.
  if (const auto* v = mjson::par(json, "operacao")) fOperacao = static_cast<TipoOperacaoVN>(mjson::inteiroOuZero(*v));
  if (const auto* v = mjson::par(json, "visualizada")) fVisualizada = mjson::ehTrue(*v);
  if (const auto* v = mjson::par(json, "notificada")) fNotificada = mjson::ehTrue(*v);
}
