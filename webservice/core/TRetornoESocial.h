#pragma once
// The eSocial answers to a batch: the send answer (retornoEnvioLoteEventos)
// and the processing answer (retornoProcessamentoLoteEventos). Each becomes
// the result the batch acts on, and what it says for each event is written
// into the event's record of the desktop event log ESOCLOG: the protocol and
// the waiting mark after an accepted send, the retry or the error after a
// failure, and, per event of a processed batch, its outcome (processarEvento).
// While a processing answer is read, the totaliser events eSocial returns for
// an event are copied, as tags, into RetornoS5000 for the closing comparison.
//
// Element names are recognised by their local name, without regard to case
// ("Signature" exactly), and only in an eSocial namespace (below the eSocial
// root followed by "/"); the fault elements (faultcode, faultstring,
// Message) count in any namespace, as they can only make an error. An answer
// holding one of the recognised names outside the eSocial namespaces, or a
// document type declaration, is refused whole: an error answer, read no
// further, with a warning line. The transport's own fault texts (beginning
// "<faultcode>" or "<faultstring>") may carry a foreign page whose
// declaration stays misplaced text. Of an element's attributes only the
// first is looked at. Texts stay UTF-8;
// the record engine converts what it stores. The eSocial batch owns one
// parser and uses it on the program's main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webservice/core/TRetornoWS.h"

class TDMESocial;

class TRetornoESocial : public TRetornoWS {
 public:
  // The government tables' structures must be loaded (the parser defines its
  // own ESOCLOG and PNESOC tables).
  explicit TRetornoESocial(plat::Clock& relogio);
  ~TRetornoESocial() override;

  // Where the user corrects the event of that index in the desktop
  // programs, starting with a line feed; an index the table lacks shows a
  // message box naming it and returns its text.
  std::string retornarComplementoDoErro(int Evento) override;
  std::string retornarNomeDoEvento(int Evento) override;
  std::string retornarNomeDoServico() override { return "e-Social"; }
  std::string retornarArquivoProtocolos() override;
  void marcarHoraEnvio() override;
  int retornarCodigoDoEvento() override;
  // XmlLote is not read.
  TipoRetornoWS getResultadoEnvio(const std::string& XML, const std::string& XmlLote) override;
  TipoRetornoWS getResultadoProcessamento(const std::string& XML) override;
  // The running eSocial send task, for the outcome of each event; not owned,
  // replaced by each batch's call.
  void setTarefa(TTarefaController* Tarefa) override { fTarefa = Tarefa; }
  void setDSLog(QWDataSource* DS) override;
  // The eSocial namespace root (the batch's setting); the published one by
  // default.
  void setRaizESocial(const std::string& raiz) { fRaizESocial = raiz; }

  // Marks the closing panel row of the company, environment and period
  // closed and sent, for an S-1299 of a branch answered locally; a missing
  // row is reported. Engine errors propagate.
  virtual void atualizarFechamentoControleFilial(int Empresa, int Ambiente, int PeriodoApuracao);
  // Puts the company (code in decimal) and period (mm/yyyy) on the database
  // list the FGTS Digital guide download works from, with the certificate of
  // the company's CERTWIN record; a refusal of the database is only logged
  // as a debug line.
  virtual void inserirEmpresaNaListaDownloadFGTSDigital(const std::string& Empresa, const std::string& Periodo);

 protected:
  // At the end of each "evento" of a processing answer, with EventoAtual
  // read and the event's totalisers in RetornoS5000: the outcome written
  // into the event's log record (found by its id; one no longer waiting is
  // left alone), the closing comparison, the panel, the send task told of
  // an S-1200 and the record an exclusion removed. EventoAtual is cleared on
  // every way out. Errors of the engine and of the files propagate.
  virtual void processarEvento();
  // Counts an error of the batch, posts it and writes it into the record
  // CodReg of the log (a new error record below 1 or when it is missing,
  // which also gets the error document as its XML file).
  void registrarErroNoLog(const std::string& Mensagem, int CodReg);
  // One more error of the batch being read.
  void contarErroNoLote();
  // After an exclusion event (buscaLogCopia): the record it excluded gets
  // the exclusion's origin id, marked "(Excluído)" with status 5 on success.
  void atualizarEventoExcluido(bool sucesso);

  // The batch was accepted: each listed record gets the protocol and the
  // waiting mark. A record that is not found is reported and skipped.
  void marcarEventosEnviados();
  // A failed send (envio) or processing: each listed record (the current
  // one when none is listed) saved with `Retorno`, each after the first
  // with what the previous save returned; trwsErroDeEnvio when one is not
  // found.
  TipoRetornoWS marcarEventosDoLote(bool envio, TipoRetornoWS Retorno);

  // The closing panel row of the event in buscaLogCopia after its outcome:
  // a processed S-1298 reopens it, a processed S-1299 closes it (and lists
  // the company for the FGTS download), an event in error (resultado
  // trwsErroNosDados) marks the period's sending in error. True when a
  // processed S-1298 or S-1299 updated it. A period that cannot be told or
  // a missing row is reported and answers false.
  bool atualizarFechamentoControle(TipoRetornoWS resultado);
  // Whether the S-1299 in buscaLogCopia closes with differences: its own
  // totalisers differed, or an S-1210 of the period processed with
  // differences was not followed, in send order, by a successful one of
  // the same origin without them.
  bool fechamentoComDiferencas();
  // The totalisers of the event of DSLog's current record: written to its
  // return file and compared with the closing reports. 0: nothing to
  // compare (no totalisers, an S-3000, a record marked for the allowance
  // adjustment) or everything closes; 2: differences; 1: the comparison
  // failed, its text in mensagemDeErroDeFechamento and the copy emptied.
  // A failure to write the file propagates.
  int ConfereFechamentos();
  // The answer's lines of an event processed with warnings (code 202).
  std::string textoAdvertencias();
  // The closing comparison (gerarRelatoriosFechamento).
  virtual bool compararFechamento(int codReg, int evento, const std::string& totalizador, const std::string& pasta,
                                  const std::string& cabecalho);
  // The CERTWIN record of the company (code in decimal) into the three
  // certificate texts; without one, inscricaoEmpresa stays as it is.
  void carregarCertificadoEmpresa(const std::string& Empresa);
  // The current record of DSLog into buscaLogCopia.
  void copiarBuscaLog();

  // The event's record as this parser wrote it last: the panel and the
  // exclusion read the event from here, because their searches move cursors.
  std::vector<unsigned char> buscaLogCopia;
  TipoRetornoWS UltimoStatusErroDoEvento = trwsNaoEnviado;
  std::unique_ptr<QWDataSource> DSFechamentoControle;
  std::string mensagemDeErroDeFechamento;
  std::string inscricaoCertificado;
  std::string nomeCertificado;
  std::string inscricaoEmpresa;
  bool SalvandoS5000 = false;
  TTarefaController* fTarefa = nullptr;

 private:
  // Which column of the element table applies to a content.
  enum class Leitura { Envio, Lote, Evento };

  void prepararLeitura(const std::string& raiz);
  // Why the answer is not eSocial's (a document type declaration, or a
  // recognised name outside the eSocial namespaces); nothing when it is.
  // `codigo` gets the first cdResposta's text, wherever it stands.
  std::optional<std::string> motivoDeRecusa(const std::string& XML, std::string& codigo) const;
  // The refusal: `alvo` gets the reason, a warning line quotes the code.
  void recusarRetorno(TRetornoEvento& alvo, const std::string& motivo, const std::string& codigo);
  // The local name of an element that counts as a recognised element where
  // it stands (see above), else empty.
  std::string nomeReconhecido(const std::string& nome, const std::string& uri) const;
  void inicioDeElemento(const std::string& nome, const plat::xml::TagScanner::Attributes& atributos);
  void fimDeElemento(const std::string& nome);
  void conteudo(const std::string& texto);
  // Description, faults and (with comOcorrencias) the occurrence lines,
  // read alike into `alvo` in every column; true for a fault element.
  bool lerComum(TRetornoEvento& alvo, const std::string& texto, bool comOcorrencias);
  void conteudoEnvio(const std::string& texto);
  void conteudoLote(const std::string& texto);
  void conteudoEvento(const std::string& texto);

  std::unique_ptr<TDMESocial> DMESocial;
  std::unique_ptr<QWDataSource> fDSLogAuxiliar;
  Leitura fLeitura = Leitura::Envio;
  std::string fRaizESocial = "http://www.esocial.gov.br";
};
