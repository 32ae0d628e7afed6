#pragma once
// The task settings: the root folder of the desktop systems.

#include <string>

#include "server/model/TClasseBase.h"

class TConfiguracaoTarefa : public TClasseBase {
 public:
  TConfiguracaoTarefa() = default;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  const std::string& getCaminhoSistemas() const { return fCaminhoSistemas; }
  void setCaminhoSistemas(const std::string& v) { fCaminhoSistemas = v; }

 private:
  std::string fCaminhoSistemas = "C:\\QWSFTW\\";
};
