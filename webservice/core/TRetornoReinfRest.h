#pragma once
// The answers of the EFD-Reinf asynchronous service, read into an XML
// document: the reception answer of a batch (every event of the batch gets
// the protocol and "Enviado", or a retry in 15 minutes) and the result of a
// batch's processing for the event of the current log record ("Sucesso" with
// its receipt, or "Erro" with the service's description and occurrences).
// After a success the event the new one replaced is settled.
//
// The LOGREINF fields are read and written by name through the loaded
// definition, so the record engine's refusal of an unconfirmed layout stops
// every write here (an error, never a silent success).
//
// A batch owns one parser and uses it on the program's main thread only.

#include <memory>
#include <string>
#include <vector>

#include "webservice/core/TRetornoWS.h"

class TDMReinf;
namespace plat::xml {
class Document;
}

class TRetornoReinfRest : public TRetornoWS {
 public:
  // `relogio` must outlive the parser. The government tables' structures
  // must be loaded (the auxiliary cursor's table).
  explicit TRetornoReinfRest(plat::Clock& relogio);
  ~TRetornoReinfRest() override;

  // cdResposta 1: every event of XmlLote (the request sent) gets the
  // protocol and status 7; 6: nothing written (trwsAguardando); any other
  // code but 3 and 7, or none, as in a failed request: every event of the
  // batch is marked for a retry. Returns the code as a result.
  TipoRetornoWS getResultadoEnvio(const std::string& XML, const std::string& XmlLote) override;
  // The event of the current log record: cdResposta 1 is trwsAguardando with
  // nothing written; a failed request (a fault text) writes nothing and is
  // trwsErroDeEnvio; otherwise the record gets its outcome.
  TipoRetornoWS getResultadoProcessamento(const std::string& XML) override;

  TipoRetornoWS salvarRetornoDoEnvio(std::string Resposta, TipoRetornoWS Retorno, bool InserirLog) override;
  std::string retornarComplementoDoErro(int Evento) override;
  std::string retornarNomeDoEvento(int Evento) override;
  std::string retornarNomeDoServico() override { return "Reinf"; }
  std::string retornarArquivoProtocolos() override;
  int retornarCodigoDoEvento() override;
  void setDSLog(QWDataSource* DS) override;

  // Every event of the batch list: status 4, next try in 15 minutes.
  void marcarErroEnvio(bool EnviandoLote);
  // The current event's outcome into its log record, found by IDEvento (an
  // id of 36 characters) or by the protocol without dashes.
  void atualizarRetorno(const std::string& IdEvento, bool EnviandoLote);
  // The record the event just saved replaced becomes "Retificado" (1) or
  // "Excluído" (5).
  void marcarEventoAnterior();
  void copiarBuscaLog();
  void registrarRastreioRetorno(const std::string& texto);

  // The EFD-Reinf panel after a closing event: 1 updated, 0 nothing to do,
  // 2 row not found.
  virtual int atualizarPainel();
  // The totals of the last answer, as a text report beside the event.
  virtual void gravarRelatorioTotalizadores();

 protected:
  std::string campoChaveLog() const override { return "Codigo"; }
  void carregarRetorno(const std::string& XML);
  void lerRetornoProcessamento();

  // What the copy of the current record says, the fields of an unconfirmed
  // place read by name when the copy is taken.
  struct CopiaLog {
    std::vector<unsigned char> bytes;  // the 703 bytes
    int Sequencial = 0;
    int CodigoEventoAnterior = 0;
    int Operacao = 0;
    int PeriodoApuracao = 0;
  };
  CopiaLog buscaLogCopia;
  std::unique_ptr<plat::xml::Document> Retorno;
  std::unique_ptr<TDMReinf> DMReinf;
  std::unique_ptr<QWDataSource> fDSLogAuxiliar;
};

