#pragma once
// A permission: the (system, attribute) pairs it grants.

#include <string>

#include "server/model/TAtributoSistema.h"
#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"

class TPermissao : public TClasseBase {
 public:
  TPermissao() = default;

  // descricao, id, then sistemas (array).
  mjson::JsonPtr toJSON() const override;
  // descricao and id (required), then the items of "sistemas", when present,
  // appended.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  const std::string& getDescricao() const { return fDescricao; }
  void setDescricao(const std::string& v) { fDescricao = v; }
  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  TListaGenerica<TAtributoSistema>& getSistemas() { return fSistemas; }
  const TListaGenerica<TAtributoSistema>& getSistemas() const { return fSistemas; }

 private:
  std::string fDescricao;
  int32_t fId = 0;
  TListaGenerica<TAtributoSistema> fSistemas;
};
