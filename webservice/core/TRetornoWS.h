#pragma once
// The base of the return parsers: turns a government answer into a
// TipoRetornoWS, writes each event's outcome into its record of the send
// cycle's event log, and keeps what the batch asks afterwards (protocol,
// errors, the announced processing time, the last event's result).
//
// It also holds what a parser that reads an answer as tags shares: the tag
// scanner, the element names it recognises (without regard to case) and the
// protocol of iniciarTag / terminarTag, which such a parser calls from its
// handlers.
//
// A batch owns one parser and uses it on the program's main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xml/TagScanner.h"
#include "webservice/core/TipoRetornoWS.h"

class QWDataSource;
class TRetornoEvento;
class TTarefaController;
namespace plat {
class Clock;
}

// The element names a tag-scanning parser recognises. AAA_TagInvalida: no
// element of interest is being read; zzz_TagFinal only closes the list.
enum TTagsGuardar : int {
  AAA_TagInvalida,
  cdResposta,
  cdRetorno,
  cdStatus,
  codigo,
  codResp,
  dadosRecepcaoLote,
  descResposta,
  descRetorno,
  descricao,
  dhRecepcao,
  dscResp,
  evento,
  evtBasesFGTS,
  evtBasesTrab,
  evtCS,
  evtIrrf,
  evtIrrfBenef,
  evtFGTS,
  evtTotal,
  evtTotalContrib,
  faultcode,
  faultstring,
  ideContribuinte,
  idEv,
  infoRecEv,
  infoTotalContrib,
  localErroAviso,
  localizacao,
  Message,
  nrProtEntr,
  nrRecArqBase,
  nrRecibo,
  ocorrencias,
  processamento,
  protocoloEnvio,
  protocoloEnvioLote,
  regOcorrs,
  retornoEvento,
  retornoEventos,
  retornoLoteEventosAssincrono,
  tempoEstimadoConclusao,
  zzz_TagFinal,
};

class TRetornoWS {
 public:
  virtual ~TRetornoWS();
  TRetornoWS(const TRetornoWS&) = delete;
  TRetornoWS& operator=(const TRetornoWS&) = delete;

  // Writes one event's outcome into the current record of DSLog, which the
  // caller has put in edit mode, and posts it; returns the result as the
  // outcome rules decide it (retry in 15 minutes, give the protocol up after
  // 3 hours, error, success). Nothing without DSLog. Errors of the engine
  // and of the protocols file propagate.
  virtual TipoRetornoWS salvarRetornoDoEnvio(std::string Resposta, TipoRetornoWS Retorno, bool InserirLog);
  virtual std::string retornarComplementoDoErro(int Evento);
  virtual std::string retornarNomeDoEvento(int Evento);
  virtual std::string retornarNomeDoServico();
  // The protocols file of the current log record (empty in the base).
  virtual std::string retornarArquivoProtocolos();
  virtual void marcarHoraEnvio();
  virtual int retornarCodigoDoEvento();
  // The answer to the sending of the batch whose request is XmlLote, and one
  // answer to a processing query. Base: trwsNaoEnviado.
  virtual TipoRetornoWS getResultadoEnvio(const std::string& XML, const std::string& XmlLote);
  virtual TipoRetornoWS getResultadoProcessamento(const std::string& XML);
  // The running send task; not owned. Base: ignored.
  virtual void setTarefa(TTarefaController* Tarefa);
  // Not owned; must outlive its use. A second cursor of the subclass follows
  // it to the same data folder.
  virtual void setDSLog(QWDataSource* DS);

  void setTagReinicio(const std::string& Tag) { TagReinicio = Tag; }
  void setTagFinal(const std::string& Tag) { TagFinal = Tag; }

  // The keys of the log records whose events travel in the batch being sent,
  // in the order they joined it.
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

  // Whether the answer asks for a later retry: the result says so, or the
  // text holds one of the services' retry phrases (exact case).
  bool deveRepetir(const std::string& Resposta, TipoRetornoWS Retorno) const;

  // The code of an element name, without regard to case; none for a name
  // outside the list.
  static std::optional<TTagsGuardar> codigoDaTag(const std::string& nome);
  // The 42 names the list holds (AAA_TagInvalida to tempoEstimadoConclusao).
  static const std::vector<std::string>& nomesTagsGuardar();

 protected:
  // `relogio` stamps the answers and the outcomes; it must outlive the parser.
  explicit TRetornoWS(plat::Clock& relogio);

  // The tag protocol, from the scanner's handlers: the element whose content
  // comes next, the occurrences block, the end of a scan at TagFinal.
  void iniciarTag(const std::string& nome);
  void terminarTag(const std::string& nome);
  // The log record's key field written into the protocols file.
  virtual std::string campoChaveLog() const { return "CodReg"; }
  // salvarRetornoDoEnvio's steps that differ by service: what an outcome
  // that is not retried clears (base: protocol and receipt, unless a
  // success), and the status of a result that is a success (base: 3 for
  // trwsSucesso; 0 for any result that is not one).
  virtual void limparAoDesistir(TipoRetornoWS Retorno);
  virtual int statusDeSucesso(TipoRetornoWS Retorno) const;

  plat::Clock& fRelogio;
  plat::xml::TagScanner XMLRetorno;
  std::vector<std::string> ListaAuxiliar;
  std::vector<std::string> ListaEventosNoLote;
  // Answer text a parser keeps (UTF-8).
  std::string RetornoS5000;
  TipoRetornoWS StatusDoEnvio = trwsNaoEnviado;
  TipoRetornoWS StatusDoProcessamento = trwsNaoEnviado;
  TipoRetornoWS StatusDoEvento = trwsNaoEnviado;
  bool DentroDeOcorrencias = false;
  TTagsGuardar TagAtual = AAA_TagInvalida;
  std::string TagReinicio;
  std::string TagFinal;
  int SegundosParaConclusao = 0;
  int TotalErrosNoLote = 0;
  std::unique_ptr<TRetornoEvento> EventoAtual;
  std::unique_ptr<TRetornoEvento> RetornoEnvio;
  std::unique_ptr<TRetornoEvento> RetornoProcessamento;
  QWDataSource* DSLog = nullptr;
  // Owned by the subclass that makes it; null in the base.
  QWDataSource* DSLogAuxiliar = nullptr;
};
