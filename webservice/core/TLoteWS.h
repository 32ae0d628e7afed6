#pragma once
// The base of WebServiceVorn's two batches: collects the signed events of
// one code into the text of one request, sends it through its connection,
// hands the answer to its return parser and, for a batch the server has
// received, polls until the server has processed it.
//
// One batch object serves every batch of a company run, on the program's
// main thread. The waits count seconds on the program's clock and pump the
// program (the task's pump()) while they sleep.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "webservice/core/TipoRetornoWS.h"

class QWDataSource;
class TAssinadorXML;
class TConexaoWS;
class TRetornoWS;
class TTarefaEnvioController;
namespace plat {
class Clock;
}

class TLoteWS {
 public:
  virtual ~TLoteWS();
  TLoteWS(const TLoteWS&) = delete;
  TLoteWS& operator=(const TLoteWS&) = delete;

  // Called before an event of CodigoEvento joins the batch, and with
  // EnviarAgora to send the open batch at once. An empty batch is started
  // for the event's group (trwsNaoEnviado); an event of the open batch's code
  // joins it while the batch has room; otherwise the batch is closed, sent,
  // emptied, and the parser's reading of the answer is returned. Errors of
  // files and certificates propagate; transport failures come back as the
  // parser's reading of the fault text.
  TipoRetornoWS enviar(int CodigoEvento, bool EnviarAgora);

  // Polls the processing result of the batch received under NumeroProtocolo
  // until it is final, the server announces more than an hour
  // (trwsErroDeEnvio) or the counted seconds pass the limit (trwsRepetir).
  // The answers go to the folder of ArquivoXML; only the first and the last
  // stay. ExclusaoDaBase returns the batch's own result instead of the last
  // event's.
  TipoRetornoWS consultarRetornoProcessamento(const std::string& ArquivoXML, const std::string& NumeroProtocolo,
                                              bool ExclusaoDaBase);

  std::string getErros() const;
  std::string getNumeroProtocolo() const;
  void setAmbienteDeTeste(bool Testes);
  void setNomeWS(const std::string& Valor) { NomeWS = Valor; }
  void setInscricoes();
  void clearEventosNoLote();

  // DiretorioDoArquivo + prefixo + the local date and time ("ddmmyyyy_hhnnss")
  // + ".xml". When that name or its answer is already in the folder (two
  // requests in one second), "_2", "_3", … goes before ".xml".
  std::string montarNomeArquivo(const std::string& prefixo);

  // The slots the two families fill.
  virtual void fecharLote();
  virtual bool loteCheio();
  virtual bool encerrarEspera(TipoRetornoWS Retorno);
  virtual void carregarInscricaoFederal();
  virtual void carregarInscricaoTransmissor();
  virtual std::string gerarConsultaDeLote(const std::string& NumeroProtocolo);
  virtual void iniciar(int grupo, const std::string& nomeArquivoXml);
  virtual int retornarGrupoDoEvento(int CodigoEvento);
  virtual bool inserirArquivo(const std::string& Arquivo, int codigoEvento);
  virtual bool inserirXML(const std::string& XML, int CodigoEvento, bool SemArquivo);
  // The running send task, also handed to the signer and the parser; not
  // owned, and it must outlive its use here (the send cycle sets it per run).
  virtual void setTarefa(TTarefaEnvioController* Tarefa);
  // Not owned.
  virtual void setDSLog(QWDataSource* DS);

 protected:
  // `relogio` must outlive the batch; `pastaPrograma` is where the reduced
  // wait's marker file is looked for (the program's folder).
  TLoteWS(plat::Clock& relogio, std::filesystem::path pastaPrograma);

  // Pumps the program through the task, when there is one.
  void bombear();

  std::unique_ptr<TConexaoWS> fConexao;
  std::unique_ptr<TRetornoWS> FRetornoWS;
  QWDataSource* DSLog = nullptr;
  bool AmbienteDeTestes = false;
  int CodigoEventoAtual = -1;
  int ArquivosNoLote = 0;
  std::vector<std::string> LoteCompleto;
  std::vector<std::string> Auxiliar;
  std::unique_ptr<TAssinadorXML> Assinador;
  std::string NomeWS;
  // Windows form, with its trailing backslash.
  std::string DiretorioDoArquivo;
  plat::Clock& fRelogio;
  std::filesystem::path fPastaPrograma;
  TTarefaEnvioController* fTarefa = nullptr;
};

// An inscription of exactly 11 characters (a CPF) whole; any other cut to
// its first 8 characters (the root of a CNPJ).
std::string retornarRaizInscricao(const std::string& Inscricao);
