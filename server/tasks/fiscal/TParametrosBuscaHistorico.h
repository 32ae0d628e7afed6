#pragma once
// The facts of the document and item in hand that the CFOP x history link
// search compares with the link entries, and the search's answers. A plain
// value owned by the import task; per-document fields are set again for each
// document, per-item fields for each item.
#include <cstdint>
#include <string>

class TParametrosBuscaHistorico {
 public:
  // The CFOP widened without sign, as the 16-bit field holds it.
  int32_t getCfop() const { return static_cast<uint16_t>(Cfop); }
  void setCfop(int16_t v) { Cfop = v; }
  int32_t getEsquemaVinculos() const { return EsquemaVinculos; }
  void setEsquemaVinculos(int32_t v) { EsquemaVinculos = v; }
  bool getIcmsSubstituicao() const { return IcmsSubstituicao; }
  void setIcmsSubstituicao(bool v) { IcmsSubstituicao = v; }
  bool getExclusaoDiefDime() const { return ExclusaoDiefDime; }
  void setExclusaoDiefDime(bool v) { ExclusaoDiefDime = v; }
  bool getIss() const { return Iss; }
  void setIss(bool v) { Iss = v; }
  bool getPis() const { return Pis; }
  void setPis(bool v) { Pis = v; }
  bool getIpi() const { return Ipi; }
  void setIpi(bool v) { Ipi = v; }
  bool getAjusteSN() const { return AjusteSN; }
  void setAjusteSN(bool v) { AjusteSN = v; }
  bool getEntrada() const { return Entrada; }
  void setEntrada(bool v) { Entrada = v; }
  // 1 payment in cash, 2 other payment, 3 not informed.
  int32_t getFormaPagamento() const { return FormaPagamento; }
  void setFormaPagamento(int32_t v) { FormaPagamento = v; }
  int32_t getClassificacaoAjusteSN() const { return static_cast<uint16_t>(ClassificacaoAjusteSN); }
  void setClassificacaoAjusteSN(int16_t v) { ClassificacaoAjusteSN = v; }
  int32_t getClassificacaoAjusteSNServico() const { return static_cast<uint16_t>(ClassificacaoAjusteSNServico); }
  void setClassificacaoAjusteSNServico(int16_t v) { ClassificacaoAjusteSNServico = v; }
  // Trimmed, then upper-cased.
  std::string getNaturezaOperacao() const;
  void setNaturezaOperacao(const std::string& v) { NaturezaOperacao = v; }
  const std::string& getNaturezaOperacaoEntrada() const { return NaturezaOperacaoEntrada; }
  void setNaturezaOperacaoEntrada(const std::string& v) { NaturezaOperacaoEntrada = v; }
  int32_t getPeso() const { return Peso; }
  void setPeso(int32_t v) { Peso = v; }
  // Kept in 32 bits but set and read as 16-bit.
  int16_t getDestinoIcms() const { return static_cast<int16_t>(DestinoIcms); }
  void setDestinoIcms(int16_t v) { DestinoIcms = v; }
  // Upper-cased, then trimmed.
  std::string getUf() const;
  void setUf(const std::string& v) { Uf = v; }
  const std::string& getCst() const { return Cst; }
  void setCst(const std::string& v) { Cst = v; }
  int16_t getFrete() const { return Frete; }
  void setFrete(int16_t v) { Frete = v; }
  const std::string& getCstIcmsConverter() const { return CstIcmsConverter; }
  void setCstIcmsConverter(const std::string& v) { CstIcmsConverter = v; }
  const std::string& getInscricao() const { return Inscricao; }
  void setInscricao(const std::string& v) { Inscricao = v; }
  bool getZerarValorContabil() const { return ZerarValorContabil; }
  void setZerarValorContabil(bool v) { ZerarValorContabil = v; }
  const std::string& getNcm() const { return Ncm; }
  void setNcm(const std::string& v) { Ncm = v; }

 private:
  int16_t Cfop = 0;
  int32_t EsquemaVinculos = 0;
  bool IcmsSubstituicao = false;
  bool ExclusaoDiefDime = false;
  bool Iss = false;
  bool Pis = false;
  bool Ipi = false;
  bool AjusteSN = false;
  bool Entrada = false;
  int32_t FormaPagamento = 0;
  int16_t ClassificacaoAjusteSN = 0;
  int16_t ClassificacaoAjusteSNServico = 0;
  std::string NaturezaOperacao;
  std::string NaturezaOperacaoEntrada;
  int32_t Peso = 0;
  int32_t DestinoIcms = 0;
  std::string Uf;
  std::string Cst;
  int16_t Frete = 0;
  std::string CstIcmsConverter;
  // No getter or setter: only copies carry it.
  bool ConsiderarDestinoValorIcms = false;
  std::string Inscricao;
  bool ZerarValorContabil = false;
  std::string Ncm;
};
