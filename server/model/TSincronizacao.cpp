/*
 * Builds the table that links the external names of a settings row to its members, once for the
 * process, and returns it both statically and through the virtual call. The base class's entries
 * are joined to those declared here.
 */
#include "server/model/TSincronizacao.h"

#include "server/model/TPropriedades.h"

// The generic mapping alone: one pair per property, in this order.
const TListaPropriedades& TSincronizacao::listaPropriedades() {
  // Every base is mapped as text and every company code as an integer. The suffix pairs them, so
  // baseEF belongs with codEmpresaEF, and a new system needs both entries.
  static const TListaPropriedades lista = juntar(
      {prop::texto<&TSincronizacao::fSistema>("sistema"), prop::texto<&TSincronizacao::fBase>("base"),
       prop::texto<&TSincronizacao::fSincronizar>("sincronizar"), prop::texto<&TSincronizacao::fCnpj>("cnpj"),
       prop::texto<&TSincronizacao::fBaseEF>("baseEF"), prop::inteiro<&TSincronizacao::fCodEmpresaEF>("codEmpresaEF"),
       prop::texto<&TSincronizacao::fBaseDP>("baseDP"), prop::inteiro<&TSincronizacao::fCodEmpresaDP>("codEmpresaDP"),
       prop::texto<&TSincronizacao::fBaseSC>("baseSC"), prop::inteiro<&TSincronizacao::fCodEmpresaSC>("codEmpresaSC"),
       prop::texto<&TSincronizacao::fBaseAT>("baseAT"), prop::inteiro<&TSincronizacao::fCodEmpresaAT>("codEmpresaAT"),
       prop::texto<&TSincronizacao::fBaseGE>("baseGE"), prop::inteiro<&TSincronizacao::fCodEmpresaGE>("codEmpresaGE"),
       prop::inteiro<&TSincronizacao::fCodEmpresa>("codEmpresa"),
       prop::texto<&TSincronizacao::fSincronizacaoInicial>("sincronizacaoInicial")},
      TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& TSincronizacao::propriedades() const { return listaPropriedades(); }
