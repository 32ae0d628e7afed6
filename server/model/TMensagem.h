#pragma once
// A user message: a notice from one system of the family to another about a
// company, with a type, a title and a body, and — when read for a user — that
// user's seen and notified flags.

#include <memory>
#include <string>

#include "platform/base/DateTime.h"
#include "server/model/TClasseBase.h"
#include "server/model/TSistema.h"

// Message type codes, 10001 to 10008: 10001 interruption, 10002 error, 10003
// success, 10004 information, 10005 update, 10006 question, 10007 certificate
// error.
using TipoMensagemVN = int32_t;

enum TipoOperacaoVN : int32_t {
  tovnEntrada = 10001,
  tovnSaidas = 10002,
  tovnInventario = 10003,
  tovnCartaoCredito = 10004,
  tovnMovDiariaCombustivel = 10005,
  tovnBombas = 10006,
  tovnOutros = 10007,
};

class TMensagem : public TClasseBase {
 public:
  // Both systems start as the server's own; operacao is tovnOutros.
  TMensagem();

  // The generic pairs, then data (dd/mm/yyyy), hora (hh:nn:ss), operacao,
  // visualizada and notificada.
  mjson::JsonPtr toJSON() const override;
  // The generic reading (its keys required), then, each when present,
  // sistemaDestino, sistemaOrigem, data, hora, operacao, visualizada and
  // notificada. A bad date or time text raises the conversion error.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  int32_t getId() const { return fId; }
  void setId(int32_t v) { fId = v; }
  TSistema& getSistemaDestino() { return *fSistemaDestino; }
  const TSistema& getSistemaDestino() const { return *fSistemaDestino; }
  TSistema& getSistemaOrigem() { return *fSistemaOrigem; }
  const TSistema& getSistemaOrigem() const { return *fSistemaOrigem; }
  const std::string& getCpfCnpj() const { return fCpfCnpj; }
  void setCpfCnpj(const std::string& v) { fCpfCnpj = v; }
  plat::TDateTime getData() const { return fData; }
  void setData(plat::TDateTime v) { fData = v; }
  plat::TDateTime getHora() const { return fHora; }
  void setHora(plat::TDateTime v) { fHora = v; }
  TipoMensagemVN getTipo() const { return fTipo; }
  void setTipo(TipoMensagemVN v) { fTipo = v; }
  const std::string& getTitulo() const { return fTitulo; }
  void setTitulo(const std::string& v) { fTitulo = v; }
  const std::string& getMensagem() const { return fMensagem; }
  void setMensagem(const std::string& v) { fMensagem = v; }
  const std::string& getIdentificador() const { return fIdentificador; }
  void setIdentificador(const std::string& v) { fIdentificador = v; }
  TipoOperacaoVN getOperacao() const { return fOperacao; }
  void setOperacao(TipoOperacaoVN v) { fOperacao = v; }
  int32_t getNumeroDocumento() const { return fNumeroDocumento; }
  void setNumeroDocumento(int32_t v) { fNumeroDocumento = v; }
  int32_t getLinha() const { return fLinha; }
  void setLinha(int32_t v) { fLinha = v; }
  const std::string& getRegistro() const { return fRegistro; }
  void setRegistro(const std::string& v) { fRegistro = v; }
  int32_t getCampo() const { return fCampo; }
  void setCampo(int32_t v) { fCampo = v; }
  int32_t getLancamento() const { return fLancamento; }
  void setLancamento(int32_t v) { fLancamento = v; }
  const std::string& getNomeEmpresa() const { return fNomeEmpresa; }
  void setNomeEmpresa(const std::string& v) { fNomeEmpresa = v; }
  bool getVisualizada() const { return fVisualizada; }
  void setVisualizada(bool v) { fVisualizada = v; }
  bool getNotificada() const { return fNotificada; }
  void setNotificada(bool v) { fNotificada = v; }

 private:
  int32_t fId = 0;
  std::unique_ptr<TSistema> fSistemaDestino;
  std::unique_ptr<TSistema> fSistemaOrigem;
  std::string fCpfCnpj;
  plat::TDateTime fData = 0;
  plat::TDateTime fHora = 0;
  TipoMensagemVN fTipo = 0;
  std::string fTitulo;
  std::string fMensagem;
  std::string fIdentificador;
  TipoOperacaoVN fOperacao = tovnOutros;
  int32_t fNumeroDocumento = 0;
  int32_t fLinha = 0;
  std::string fRegistro;
  int32_t fCampo = 0;
  int32_t fLancamento = 0;
  std::string fNomeEmpresa;
  bool fVisualizada = false;
  bool fNotificada = false;
};
