/*
 * The single text property goes through the table, so the base's JSON methods serve unchanged, and
 * its key is required when reading.
 */
#include "server/model/TConfiguracaoTarefa.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TConfiguracaoTarefa::listaPropriedades() {
  static const TListaPropriedades lista = juntar(
      {prop::texto<&TConfiguracaoTarefa::fCaminhoSistemas>("caminhoSistemas")}, TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TConfiguracaoTarefa::propriedades() const { return listaPropriedades(); }
