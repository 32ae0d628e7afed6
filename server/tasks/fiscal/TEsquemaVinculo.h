#pragma once
// One entry of the fiscal-books CFOP x history links (file VNHIS.QD): which
// history an operation of a CFOP gets, what the import does with it, and the
// conditions that make it fit a document better or worse.
#include <cstdint>
#include <string>
#include <string_view>

class TEsquemaVinculo {
 public:
  static constexpr std::size_t kTamanhoRegistro = 201;

  TEsquemaVinculo() = default;
  // An entry read from a whole VNHIS record (201 bytes, the engine's lead
  // byte first); texts are Windows-1252 there and UTF-8 here. The ISS
  // indicator has no byte of its own that the import knows: an entry counts
  // as ISS-marked when its history code is not 0.
  static TEsquemaVinculo doRegistro(std::string_view registro);

  int32_t getCfop() const { return Cfop; }
  void setCfop(int32_t v) { Cfop = v; }
  int32_t getCfopEntrada() const { return CfopEntrada; }
  void setCfopEntrada(int32_t v) { CfopEntrada = v; }
  int32_t getHistorico() const { return Historico; }
  void setHistorico(int32_t v) { Historico = v; }
  int32_t getFormaPagamento() const { return FormaPagamento; }
  void setFormaPagamento(int32_t v) { FormaPagamento = v; }
  int32_t getClassificacaoAjusteSN() const { return ClassificacaoAjusteSN; }
  void setClassificacaoAjusteSN(int32_t v) { ClassificacaoAjusteSN = v; }
  int32_t getClassificacaoAjusteSNServico() const { return ClassificacaoAjusteSNServico; }
  void setClassificacaoAjusteSNServico(int32_t v) { ClassificacaoAjusteSNServico = v; }
  const std::string& getNaturezaOperacaoEntrada() const { return NaturezaOperacaoEntrada; }
  void setNaturezaOperacaoEntrada(const std::string& v) { NaturezaOperacaoEntrada = v; }
  // Trimmed, then upper-cased.
  std::string getNaturezaOperacao() const;
  void setNaturezaOperacao(const std::string& v) { NaturezaOperacao = v; }
  uint16_t getPesoBase() const { return PesoBase; }
  void setPesoBase(uint16_t v) { PesoBase = v; }
  int16_t getDestinoIcms() const { return DestinoIcms; }
  void setDestinoIcms(int16_t v) { DestinoIcms = v; }
  bool getIcmsSubstituicao() const { return IcmsSubstituicao; }
  void setIcmsSubstituicao(bool v) { IcmsSubstituicao = v; }
  bool getExclusaoDiefDime() const { return ExclusaoDiefDime; }
  void setExclusaoDiefDime(bool v) { ExclusaoDiefDime = v; }
  bool getIss() const { return Iss; }
  void setIss(bool v) { Iss = v; }
  bool getPis() const { return Pis; }
  void setPis(bool v) { Pis = v; }
  int32_t getFrete() const { return Frete; }
  void setFrete(int32_t v) { Frete = v; }
  bool getIpi() const { return Ipi; }
  void setIpi(bool v) { Ipi = v; }
  bool getAjusteSN() const { return AjusteSN; }
  void setAjusteSN(bool v) { AjusteSN = v; }
  const std::string& getUf() const { return Uf; }
  void setUf(const std::string& v) { Uf = v; }
  const std::string& getCst() const { return Cst; }
  void setCst(const std::string& v) { Cst = v; }
  const std::string& getCstIcmsConverter() const { return CstIcmsConverter; }
  void setCstIcmsConverter(const std::string& v) { CstIcmsConverter = v; }
  const std::string& getInscricao() const { return Inscricao; }
  void setInscricao(const std::string& v) { Inscricao = v; }
  bool getZerarValorContabil() const { return ZerarValorContabil; }
  void setZerarValorContabil(bool v) { ZerarValorContabil = v; }
  const std::string& getNcm() const { return Ncm; }
  void setNcm(const std::string& v) { Ncm = v; }

 private:
  int32_t Cfop = 0;
  int32_t CfopEntrada = 0;
  int32_t Historico = 0;
  int32_t FormaPagamento = 0;
  int32_t ClassificacaoAjusteSN = 0;
  int32_t ClassificacaoAjusteSNServico = 0;
  std::string NaturezaOperacaoEntrada;
  std::string NaturezaOperacao;
  uint16_t PesoBase = 0;
  int16_t DestinoIcms = 0;
  bool IcmsSubstituicao = false;
  bool ExclusaoDiefDime = false;
  bool Iss = false;
  bool Pis = false;
  int32_t Frete = 0;
  bool Ipi = false;
  bool AjusteSN = false;
  std::string Uf;
  std::string Cst;
  std::string CstIcmsConverter;
  std::string Inscricao;
  bool ZerarValorContabil = false;
  std::string Ncm;
};
