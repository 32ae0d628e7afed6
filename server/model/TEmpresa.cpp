/*
 * Maps a company to and from a flat JSON object. The table ties keys to fields and drives the base
 * conversion of the texts and integers. geraSPED is declared there by name alone, so both methods
 * treat it by hand after the base has run.
 */
#include "server/model/TEmpresa.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TEmpresa::listaPropriedades() {
  // The order of the entries is the order of the keys in the JSON.
  static const TListaPropriedades lista = juntar(
      {prop::inteiro<&TEmpresa::fCodigo>("codigo"), prop::texto<&TEmpresa::fNome>("nome"),
       prop::texto<&TEmpresa::fInscricaoFederal>("inscricaoFederal"),
       prop::texto<&TEmpresa::fInscricaoEstatual>("inscricaoEstatual"),
       prop::inteiro<&TEmpresa::fInicioAtividades>("inicioAtividades"), prop::texto<&TEmpresa::fCidade>("cidade"),
       prop::texto<&TEmpresa::fUf>("uf"), prop::enumeracao("geraSPED"),
       prop::inteiro<&TEmpresa::fInicioESocial>("inicioESocial"),
       prop::inteiro<&TEmpresa::fAmbienteESocial>("ambienteESocial"),
       prop::inteiro<&TEmpresa::fInicioReinf>("inicioReinf"), prop::inteiro<&TEmpresa::fAmbienteReinf>("ambienteReinf"),
       prop::inteiro<&TEmpresa::fDataBaixa>("dataBaixa")},
      TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TEmpresa::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TEmpresa::toJSON() const {
  auto json = TClasseBase::toJSON();
  mjson::addBool(*json, "geraSPED", fGeraSPED);
  return json;
}

void TEmpresa::fromJSON(const nlohmann::ordered_json& json) {
  // A missing required key raises here, before geraSPED is touched.
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "geraSPED")) fGeraSPED = mjson::ehTrue(*v);
}
