#pragma once
// The companies of one work group of one system.

#include <string>

#include "server/model/TClasseBase.h"
#include "server/model/TEmpresa.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TSistema.h"

class TCadastroEmpresas : public TClasseBase {
 public:
  TCadastroEmpresas() = default;

  // sistema (only when set), base, then empresas (array).
  mjson::JsonPtr toJSON() const override;
  // base (required), then the items of "empresas", when present, appended.
  // sistema is not read.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  // The system is a reference: the list neither creates nor frees it, and it
  // must outlive the list.
  TSistema* getSistema() const { return fSistema; }
  void setSistema(TSistema* v) { fSistema = v; }
  const std::string& getBase() const { return fBase; }
  void setBase(const std::string& v) { fBase = v; }
  TListaGenerica<TEmpresa>& getEmpresas() { return fEmpresas; }
  const TListaGenerica<TEmpresa>& getEmpresas() const { return fEmpresas; }

 private:
  TSistema* fSistema = nullptr;
  std::string fBase;
  TListaGenerica<TEmpresa> fEmpresas;
};
