/*
 * Declares the two paging numbers as integer properties, followed by the inherited ones; a new
 * field needs an entry here to take part in the generic mapping.
 */
#include "server/model/TPaginacao.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& TPaginacao::listaPropriedades() {
  static const TListaPropriedades lista = juntar({prop::inteiro<&TPaginacao::fMaximoPaginas>("maximoPaginas"),
                                                  prop::inteiro<&TPaginacao::fPaginaAtual>("paginaAtual")},
                                                 TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TPaginacao::propriedades() const { return listaPropriedades(); }
