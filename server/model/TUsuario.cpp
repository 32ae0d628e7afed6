/*
 * Maps a user's simple values through the property table and delegates the group and settings to
 * their own objects.
 */
#include "server/model/TUsuario.h"

#include "server/model/TPropriedades.h"

// Both objects exist from construction and the setters ignore null, so the getters can dereference
// them without a test.
TUsuario::TUsuario() : fGrupo(std::make_unique<TGrupo>()), fConfiguracao(std::make_unique<TConfiguracao>()) {}

const TListaPropriedades& TUsuario::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::texto<&TUsuario::fNome>("nome"), prop::texto<&TUsuario::fUsuario>("usuario"),
              prop::texto<&TUsuario::fSenha>("senha"), prop::inteiro<&TUsuario::fId>("id"),
              prop::objeto<&TUsuario::fGrupo>("grupo"), prop::objeto<&TUsuario::fConfiguracao>("configuracao")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TUsuario::propriedades() const { return listaPropriedades(); }

void TUsuario::fromJSON(const nlohmann::ordered_json& json) {
  TClasseBase::fromJSON(json);
  // Read in place: an absent key leaves the current group as it was, and references to it stay
  // valid. The settings below follow the same rule.
  if (const auto* v = mjson::par(json, "grupo")) fGrupo->fromJSON(mjson::comoObjeto(*v, "grupo"));
  if (const auto* v = mjson::par(json, "configuracao")) {
    fConfiguracao->fromJSON(mjson::comoObjeto(*v, "configuracao"));
  }
}
