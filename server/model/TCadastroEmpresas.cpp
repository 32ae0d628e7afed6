/*
 * Reads and writes a list of companies together with its base text. The property table covers base
 * and the system object, while the companies, being a list, are converted one by one here. Reading
 * appends, so loading twice into the same object holds both sets.
 */
#include "server/model/TCadastroEmpresas.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TCadastroEmpresas::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::objeto<&TCadastroEmpresas::fSistema>("sistema"), prop::texto<&TCadastroEmpresas::fBase>("base"),
              prop::lista("empresas")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TCadastroEmpresas::propriedades() const { return listaPropriedades(); }

mjson::JsonPtr TCadastroEmpresas::toJSON() const {
  auto json = TClasseBase::toJSON();
  auto empresas = mjson::novoArray();
  for (int i = 0; i < fEmpresas.count(); ++i) mjson::arrayAdd(*empresas, fEmpresas.get(i)->toJSON());
  // Written even when there are no companies, as an empty array.
  mjson::addValor(*json, "empresas", std::move(empresas));
  return json;
}

void TCadastroEmpresas::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  if (const auto* v = mjson::par(json, "empresas")) {
    // A value that is present but no array, null included, raises an error.
    const auto& empresas = mjson::comoArray(*v, "empresas");
    for (std::size_t i = 0; i < mjson::tamanho(empresas); ++i) {
      auto empresa = std::make_unique<TEmpresa>();
      empresa->fromJSON(mjson::item(empresas, i));
      fEmpresas.add(std::move(empresa));
    }
  }
}
