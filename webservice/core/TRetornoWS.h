#pragma once
// The base of the return parsers: turns a government answer into a
// TipoRetornoWS and keeps what the batch asks afterwards (protocol, errors,
// the announced processing time, the last event's result). A batch owns one
// parser and uses it on the main thread only.

#include <memory>
#include <string>
#include <vector>

#include "webservice/core/TipoRetornoWS.h"

class QWDataSource;
class TRetornoEvento;
class TTarefaController;
namespace plat {
class Clock;
}

class TRetornoWS {
 public:
  virtual ~TRetornoWS();
  TRetornoWS(const TRetornoWS&) = delete;
  TRetornoWS& operator=(const TRetornoWS&) = delete;

  // The answer to the sending of the batch whose request is XmlLote, and one
  // answer to a processing query. Base: trwsNaoEnviado.
  virtual TipoRetornoWS getResultadoEnvio(const std::string& XML, const std::string& XmlLote);
  virtual TipoRetornoWS getResultadoProcessamento(const std::string& XML);
  // The running send task; not owned. Base: ignored.
  virtual void setTarefa(TTarefaController* Tarefa);
  // Not owned; must outlive its use.
  virtual void setDSLog(QWDataSource* DS);

  // The keys of the log records whose events travel in the batch being sent.
  void clearEventosNoLote() { ListaEventosNoLote.clear(); }
  void addArquivoNoLote(const std::string& posicao) { ListaEventosNoLote.push_back(posicao); }

  // Seconds the server announced in the last answer; 1 means no estimate.
  int getSegundosParaConclusao() const { return SegundosParaConclusao; }
  TipoRetornoWS getResultadoDoEvento() const { return StatusDoEvento; }
  std::string getNumeroProtocolo() const;
  // The error of the last exchange: the send answer's text unless the send
  // succeeded; then nothing after a successful processing, else the
  // processing answer's text followed by the send answer's, when there is
  // one.
  std::string getErros() const;

 protected:
  // `relogio` stamps the answer records; it must outlive the parser.
  explicit TRetornoWS(plat::Clock& relogio);

  std::vector<std::string> ListaEventosNoLote;
  TipoRetornoWS StatusDoEnvio = trwsNaoEnviado;
  TipoRetornoWS StatusDoProcessamento = trwsNaoEnviado;
  TipoRetornoWS StatusDoEvento = trwsNaoEnviado;
  int SegundosParaConclusao = 0;
  std::unique_ptr<TRetornoEvento> EventoAtual;
  std::unique_ptr<TRetornoEvento> RetornoEnvio;
  std::unique_ptr<TRetornoEvento> RetornoProcessamento;
  QWDataSource* DSLog = nullptr;
};
