/*
 * Holds an option's text and its index, both reachable through the property table, which is the
 * class's whole JSON description.
 */
#pragma once
// One option of a choice field of a task form.

#include <string>

#include "server/model/TClasseBase.h"

class TOpcoesCampo : public TClasseBase {
 public:
  TOpcoesCampo() = default;
  // The text is taken by value and moved in, so a temporary costs no copy.
  TOpcoesCampo(std::string texto, int32_t indiceOpcao) : fTexto(std::move(texto)), fIndiceOpcao(indiceOpcao) {}

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  const std::string& getTexto() const { return fTexto; }
  void setTexto(const std::string& v) { fTexto = v; }
  int32_t getIndiceOpcao() const { return fIndiceOpcao; }
  void setIndiceOpcao(int32_t v) { fIndiceOpcao = v; }

 private:
  std::string fTexto;
  int32_t fIndiceOpcao = 0;
};
