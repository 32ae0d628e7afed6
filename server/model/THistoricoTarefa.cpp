/*
 * Declares the row's properties and leaves the conversion to the base class, with no handwritten
 * part. campos and status are declared by name alone, so the table gives no way to read or write
 * them, while tipoTarefa is bound to its field as an integer.
 */
#include "server/model/THistoricoTarefa.h"

#include "server/model/TPropriedades.h"

const TListaPropriedades& THistoricoTarefa::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::inteiro<&THistoricoTarefa::fId>("id"), prop::inteiro<&THistoricoTarefa::fIdTarefa>("idTarefa"),
              prop::inteiro<&THistoricoTarefa::fIdHistoricoAgendamento>("idHistoricoAgendamento"),
              prop::texto<&THistoricoTarefa::fDescricao>("descricao"), prop::texto<&THistoricoTarefa::fBase>("base"),
              prop::lista("campos"), prop::inteiro<&THistoricoTarefa::fCodigoEmpresa>("codigoEmpresa"),
              prop::enumeracao("status"), prop::inteiro<&THistoricoTarefa::fTipoTarefa>("tipoTarefa")},
             TClasseBase::listaPropriedades());
  return lista;
}

const TListaPropriedades& THistoricoTarefa::propriedades() const { return listaPropriedades(); }
