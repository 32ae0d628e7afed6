/*
 * Builds the option's property table once, on the first call; with no JSON overrides here, the
 * mapping rests on the base class.
 */
#include "server/model/TOpcoesCampo.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TOpcoesCampo::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::texto<&TOpcoesCampo::fTexto>("texto"), prop::inteiro<&TOpcoesCampo::fIndiceOpcao>("indiceOpcao")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TOpcoesCampo::propriedades() const { return listaPropriedades(); }
