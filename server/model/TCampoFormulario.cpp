#include "server/model/TCampoFormulario.h"

#include "platform/base/Strings.h"
#include "server/model/TPropriedades.h"

TCampoFormulario::TCampoFormulario() : fDefinicao(std::make_unique<TCampoDef>()) {}

const TListaPropriedades& TCampoFormulario::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::objetoExterno("valores"), prop::objeto<&TCampoFormulario::fDefinicao>("definicao")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TCampoFormulario::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TCampoFormulario::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto valores = mjson::novoArray();
  for (const std::string& valor : fValores) mjson::arrayAddTexto(*valores, plat::replaceAll(valor, "\\", "\\\\"));
  mjson::addValor(*json, "valores", std::move(valores));
  return json;
}

void TCampoFormulario::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* definicao = mjson::par(json, "definicao")) {
    fDefinicao->fromJSON(mjson::comoObjeto(*definicao, "definicao"));
  }
  if (const auto* valor = mjson::par(json, "valores")) {
    const auto& valores = mjson::comoArray(*valor, "valores");
    for (std::size_t i = 0; i < mjson::tamanho(valores); ++i) {
      fValores.push_back(plat::replaceAll(mjson::valorTexto(mjson::item(valores, i)), "\\\\", "\\"));
    }
  }
}

std::string TCampoFormulario::getValoresComoJSON() const {
  auto valores = mjson::novoArray();
  for (const std::string& valor : fValores) mjson::arrayAddTexto(*valores, valor);
  return mjson::texto(*valores);
}
