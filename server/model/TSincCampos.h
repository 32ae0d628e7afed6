/*
 * Holds one company's registry data as plain values, with no validation or conversion in the
 * setters. A value enters through a setter or through the property table, which points straight at
 * the private members, and leaves by the same two ways. The fields are independent: setting one
 * never adjusts another. A new object has empty texts and zero dates. A field added here also
 * needs an entry in the table, or the generic mapping will not know it.
 */
#pragma once
// One company's registry fields as one desktop system holds them, for the
// company registry synchronisation. Dates are integers as the desktop tables
// hold them.
#include <string>

#include "server/model/TClasseBase.h"

// Because both routes write the same members, a rule added to a setter alone would not apply to
// values that arrive through the property table.
class TSincCampos : public TClasseBase {
 public:
  // Needs no body: the strings start empty and the integers carry their own initialisers.
  TSincCampos() = default;

  // Answers for the object's real class when called through a TClasseBase reference; it returns
  // the static table below, not a per-object copy.
  const TListaPropriedades& propriedades() const override;
  // Static so that the table can be had without an object, and so that a derived class could join
  // it to its own, as this class does with its base's.
  static const TListaPropriedades& listaPropriedades();

  // The text getters return references into the object, valid while it lives and showing later
  // changes; copy the text to keep an earlier value. The setters copy their argument.
  const std::string& getSistema() const { return fSistema; }
  void setSistema(const std::string& v) { fSistema = v; }
  const std::string& getGrupo() const { return fGrupo; }
  void setGrupo(const std::string& v) { fGrupo = v; }
  const std::string& getCodigoEmpresa() const { return fCodigoEmpresa; }
  void setCodigoEmpresa(const std::string& v) { fCodigoEmpresa = v; }
  const std::string& getInscricaoFederal() const { return fInscricaoFederal; }
  void setInscricaoFederal(const std::string& v) { fInscricaoFederal = v; }
  const std::string& getInscricaoEstadual() const { return fInscricaoEstadual; }
  void setInscricaoEstadual(const std::string& v) { fInscricaoEstadual = v; }
  const std::string& getInscricaoMunicipal() const { return fInscricaoMunicipal; }
  void setInscricaoMunicipal(const std::string& v) { fInscricaoMunicipal = v; }
  const std::string& getNome() const { return fNome; }
  void setNome(const std::string& v) { fNome = v; }
  const std::string& getNomeExtenso() const { return fNomeExtenso; }
  void setNomeExtenso(const std::string& v) { fNomeExtenso = v; }
  const std::string& getNomeFantasia() const { return fNomeFantasia; }
  void setNomeFantasia(const std::string& v) { fNomeFantasia = v; }
  const std::string& getLogradouro() const { return fLogradouro; }
  void setLogradouro(const std::string& v) { fLogradouro = v; }
  const std::string& getNumero() const { return fNumero; }
  void setNumero(const std::string& v) { fNumero = v; }
  // Stored apart from the street, number and complement fields: it is neither composed from them
  // nor split into them here.
  const std::string& getEndereco() const { return fEndereco; }
  void setEndereco(const std::string& v) { fEndereco = v; }
  const std::string& getComplemento() const { return fComplemento; }
  void setComplemento(const std::string& v) { fComplemento = v; }
  const std::string& getBairro() const { return fBairro; }
  void setBairro(const std::string& v) { fBairro = v; }
  // Kept as text, as are the other codes and registrations, so leading zeros survive: "01001000"
  // would become 1001000 as an integer.
  const std::string& getCep() const { return fCep; }
  void setCep(const std::string& v) { fCep = v; }
  const std::string& getCodigoIbge() const { return fCodigoIbge; }
  void setCodigoIbge(const std::string& v) { fCodigoIbge = v; }
  const std::string& getCodigoFederal() const { return fCodigoFederal; }
  void setCodigoFederal(const std::string& v) { fCodigoFederal = v; }
  const std::string& getCidade() const { return fCidade; }
  void setCidade(const std::string& v) { fCidade = v; }
  const std::string& getEstado() const { return fEstado; }
  void setEstado(const std::string& v) { fEstado = v; }
  const std::string& getTelefone() const { return fTelefone; }
  void setTelefone(const std::string& v) { fTelefone = v; }
  const std::string& getEmail() const { return fEmail; }
  void setEmail(const std::string& v) { fEmail = v; }
  const std::string& getWeb() const { return fWeb; }
  void setWeb(const std::string& v) { fWeb = v; }
  // The dates travel as bare integers; nothing here checks or converts them, so a caller must use
  // the same date encoding as the tables.
  int32_t getDataBaixa() const { return fDataBaixa; }
  void setDataBaixa(int32_t v) { fDataBaixa = v; }
  const std::string& getMotivoBaixa() const { return fMotivoBaixa; }
  void setMotivoBaixa(const std::string& v) { fMotivoBaixa = v; }
  int32_t getDataAlteracaoOrgaoRegistro() const { return fDataAlteracaoOrgaoRegistro; }
  void setDataAlteracaoOrgaoRegistro(int32_t v) { fDataAlteracaoOrgaoRegistro = v; }
  const std::string& getInscricaoOrgaoRegistro() const { return fInscricaoOrgaoRegistro; }
  void setInscricaoOrgaoRegistro(const std::string& v) { fInscricaoOrgaoRegistro = v; }
  const std::string& getTipoOrgaoRegistro() const { return fTipoOrgaoRegistro; }
  void setTipoOrgaoRegistro(const std::string& v) { fTipoOrgaoRegistro = v; }
  const std::string& getChancelaOrgaoRegistro() const { return fChancelaOrgaoRegistro; }
  void setChancelaOrgaoRegistro(const std::string& v) { fChancelaOrgaoRegistro = v; }
  const std::string& getProtocoloOrgaoRegistro() const { return fProtocoloOrgaoRegistro; }
  void setProtocoloOrgaoRegistro(const std::string& v) { fProtocoloOrgaoRegistro = v; }

 private:
  // Private, yet the property table can take pointers to these members because it is built inside
  // a static method of the class.
  std::string fSistema;
  std::string fGrupo;
  std::string fCodigoEmpresa;
  std::string fInscricaoFederal;
  std::string fInscricaoEstadual;
  std::string fInscricaoMunicipal;
  std::string fNome;
  std::string fNomeExtenso;
  std::string fNomeFantasia;
  std::string fLogradouro;
  std::string fNumero;
  std::string fEndereco;
  std::string fComplemento;
  std::string fBairro;
  std::string fCep;
  std::string fCodigoIbge;
  std::string fCodigoFederal;
  std::string fCidade;
  std::string fEstado;
  std::string fTelefone;
  std::string fEmail;
  std::string fWeb;
  // The explicit zero matters: an int32_t without an initialiser would hold an indeterminate value
  // in a default-constructed object.
  int32_t fDataBaixa = 0;
  std::string fMotivoBaixa;
  // Zero until set, so a reader cannot tell a date never filled in from one stored as zero.
  int32_t fDataAlteracaoOrgaoRegistro = 0;
  std::string fInscricaoOrgaoRegistro;
  std::string fTipoOrgaoRegistro;
  std::string fChancelaOrgaoRegistro;
  std::string fProtocoloOrgaoRegistro;
};
