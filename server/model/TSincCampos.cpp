/*
 * Ties each text or integer member of the class to the external name under which generic code
 * reads and writes it. The table is built on the first call from pointers to the private members,
 * joined with the base class's own table, and then shared by every object. The virtual method
 * hands out this same table, so code that holds just a base reference still reaches the fields
 * declared here.
 */
#include "server/model/TSincCampos.h"

#include "server/model/TPropriedades.h"

// The generic mapping alone: one pair per property, in this order.
const TListaPropriedades& TSincCampos::listaPropriedades() {
  // A local static is initialised once, even when threads make the first call together, and the
  // reference returned stays valid afterwards. The quoted names are independent of the member
  // names, so renaming a member leaves the external key alone, while editing the string changes
  // it.
  static const TListaPropriedades lista =
      juntar({prop::texto<&TSincCampos::fSistema>("sistema"),
              prop::texto<&TSincCampos::fGrupo>("grupo"),
              prop::texto<&TSincCampos::fCodigoEmpresa>("codigoEmpresa"),
              prop::texto<&TSincCampos::fInscricaoFederal>("inscricaoFederal"),
              prop::texto<&TSincCampos::fInscricaoEstadual>("inscricaoEstadual"),
              prop::texto<&TSincCampos::fInscricaoMunicipal>("inscricaoMunicipal"),
              prop::texto<&TSincCampos::fNome>("nome"),
              prop::texto<&TSincCampos::fNomeExtenso>("nomeExtenso"),
              prop::texto<&TSincCampos::fNomeFantasia>("nomeFantasia"),
              prop::texto<&TSincCampos::fLogradouro>("logradouro"),
              prop::texto<&TSincCampos::fNumero>("numero"),
              prop::texto<&TSincCampos::fEndereco>("endereco"),
              prop::texto<&TSincCampos::fComplemento>("complemento"),
              prop::texto<&TSincCampos::fBairro>("bairro"),
              prop::texto<&TSincCampos::fCep>("cep"),
              prop::texto<&TSincCampos::fCodigoIbge>("codigoIbge"),
              prop::texto<&TSincCampos::fCodigoFederal>("codigoFederal"),
              prop::texto<&TSincCampos::fCidade>("cidade"),
              prop::texto<&TSincCampos::fEstado>("estado"),
              prop::texto<&TSincCampos::fTelefone>("telefone"),
              prop::texto<&TSincCampos::fEmail>("email"),
              prop::texto<&TSincCampos::fWeb>("web"),
              prop::inteiro<&TSincCampos::fDataBaixa>("dataBaixa"),
              prop::texto<&TSincCampos::fMotivoBaixa>("motivoBaixa"),
              prop::inteiro<&TSincCampos::fDataAlteracaoOrgaoRegistro>("dataAlteracaoOrgaoRegistro"),
              prop::texto<&TSincCampos::fInscricaoOrgaoRegistro>("inscricaoOrgaoRegistro"),
              prop::texto<&TSincCampos::fTipoOrgaoRegistro>("tipoOrgaoRegistro"),
              prop::texto<&TSincCampos::fChancelaOrgaoRegistro>("chancelaOrgaoRegistro"),
              prop::texto<&TSincCampos::fProtocoloOrgaoRegistro>("protocoloOrgaoRegistro")},
             TClasseBase::listaPropriedades());
  return lista;
}

// Bridges the virtual call to the static table; without this override a base reference would not
// reach this class's fields.
const TListaPropriedades& TSincCampos::propriedades() const { return listaPropriedades(); }
