#pragma once
// A user group with its permissions.

#include <string>

#include "server/model/TClasseBase.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TPermissao.h"

class TGrupo : public TClasseBase {
 public:
  TGrupo() = default;

  // id, descricao, then permissoes (array).
  mjson::JsonPtr toJSON() const override;
  // id and descricao (required), then the items of "permissoes", when
  // present, appended.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  const std::string& getDescricao() const { return fDescricao; }
  void setDescricao(const std::string& v) { fDescricao = v; }
  TListaGenerica<TPermissao>& getPermissoes() { return fPermissoes; }
  const TListaGenerica<TPermissao>& getPermissoes() const { return fPermissoes; }

 private:
  int32_t fId = 0;
  std::string fDescricao;
  TListaGenerica<TPermissao> fPermissoes;
};
