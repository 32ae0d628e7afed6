#pragma once
// A system together with one attribute that a permission grants for it.

#include <string>

#include "server/model/TSistema.h"

enum TipoAtributo : int32_t {
  taPermitirTudo = 10001,
  taReceberMensagens = 10002,
  taVizualizar = 10003,
};

class TAtributoSistema : public TSistema {
 public:
  TAtributoSistema() = default;

  // The system's object (with descricaoAtributo), then atributo as a number.
  mjson::JsonPtr toJSON() const override;
  // The system's reading, then atributo when present (0 when no integer).
  // descricaoAtributo is never read.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  TipoAtributo getAtributo() const { return fAtributo; }
  void setAtributo(TipoAtributo v) { fAtributo = v; }
  const std::string& getDescricaoAtributo() const { return fDescricaoAtributo; }
  void setDescricaoAtributo(const std::string& v) { fDescricaoAtributo = v; }

 private:
  TipoAtributo fAtributo = static_cast<TipoAtributo>(0);
  std::string fDescricaoAtributo;
};
