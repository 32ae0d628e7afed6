#pragma once
// The message and log service of a process (the global DMMensagens): user
// messages (errors, successes, information, certificate errors) in
// tb_mensagens and log lines (error 10001, warning 10002, debug 10999) in
// tb_log, the new-log flag the log display polls, the flag of a running
// web-service send, and lines of the debug file.
//
// Any thread may call any operation. filaDasMensagens serialises every write
// of the process on the service's two long-lived data-access objects (one
// connection each); filaNovaMensagem guards the new-log flag and is only ever
// taken inside filaDasMensagens or alone. Nothing is caught: a database error
// reaches the caller after the lock is released, and when the log line fails
// no user message is written.
//
// The pending folder and the company of a message are the calling thread's
// (TContextoTarefa), never another thread's.
//
// Nothing is written before the connection definition "pg_qw" exists; the
// service connects at its first write.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class QObject;
class TLog;
class TMensagem;
class TPersisteLog;
class TPersisteMensagem;

class TDMMensagens {
 public:
  // Publishes itself as DMMensagens when no service is published yet.
  TDMMensagens();
  ~TDMMensagens();
  TDMMensagens(const TDMMensagens&) = delete;
  TDMMensagens& operator=(const TDMMensagens&) = delete;

  // A log line of type 10001 with the text, then a message of type 10002
  // (operation 10007, from and to the server's system) with the title and
  // text. The message text is preceded by the line "Diretório: <folder>"
  // when a folder is given here or pending in the thread's context (the one
  // given here wins); a pending folder is consumed.
  void inserirMsgErro(const std::string& mensagem, const std::string& titulo, const std::string& Diretorio = {});
  // As inserirMsgErro, message type 10007, with the pending folder only.
  void inserirMsgErroCertificado(const std::string& mensagem, const std::string& titulo);
  // A log line of type 10002 and a message of type 10004 (never with company
  // data), with the pending folder.
  void inserirMsgInformacao(const std::string& mensagem, const std::string& titulo);
  // A log line of type 10002 and a message of type 10003. With the pending
  // folder when `Diretorio` is empty; when it is given, no folder line is
  // written and the pending folder is dropped.
  void inserirMsgSucesso(const std::string& mensagem, const std::string& titulo, const std::string& Diretorio = {});
  void inserirLogAviso(const std::string& mensagem);  // type 10002
  void inserirLogDebug(const std::string& mensagem);  // type 10999
  // "A tarefa '<descricao>' etapa <etapa> foi iniciada." (10002)
  void inserirLogInicioTarefa(const std::string& descricao, int etapa);
  // "A etapa <etapa> da tarefa '<descricao>' foi finalizada." (10002)
  void inserirLogFimTarefa(const std::string& descricao, int etapa);
  // Stores the caller's message unchanged, then its text as a log line of
  // type 10002. The message stays the caller's.
  void inserirMensagem(const TMensagem& mensagem);

  // Debug file only, never raising: the pending log folder (consumed) as
  // "Diretorio Atual: <folder>", then the text.
  void inserirLogDebugServicoSat(const std::string& mensagem);
  // Debug file only, never raising: the text as one line.
  void inserirLogNoArqDebug(const std::string& mensagem);

  // The company of the calling thread's next error, certificate-error and
  // success messages (not information messages).
  void atualizarDadosEmpresa(const std::string& Nome, const std::string& Inscricao);
  // The calling thread's pending folder for its next user message and its
  // next log line; an empty text clears both.
  void setDiretorioAtual(const std::string& Diretorio);

  // Test and clear of the new-log flag (true on a new service).
  bool getNovaMensagemNoLog();
  void setNovaMensagemNoLog();

  void setWSAtivo(bool Ativo);
  bool getWSAtivo() const;

  // Records the memo of a program's main window and whether that window is
  // shown; the service writes nothing into it.
  void setMemoLog(QObject* memo, bool janelaPrincipalVisivel);
  QObject* getMemoLog();
  bool getMemoMensagensVisivel();

 private:
  // What a folder given by the caller does to the message's folder line.
  enum class RegraDiretorio { SoPendente, ExplicitoMostra, ExplicitoOculta };
  // Under filaDasMensagens.
  void gravarLog(const std::string& mensagem, int tipoLog);
  void gravarMensagem(TMensagem& modelo, int tipoLog, const std::string& mensagem, const std::string& titulo,
                      bool comEmpresa, RegraDiretorio regra, const std::string& diretorio);

  std::mutex filaNovaMensagem;
  std::mutex filaDasMensagens;
  bool novaMensagemNoLog = true;
  std::atomic<int32_t> webServiceAtivoAtomic{0};
  bool memoMensagensVisivel = false;
  QObject* memoMensagens = nullptr;
  std::unique_ptr<TPersisteMensagem> persisteMensagem;
  std::unique_ptr<TPersisteLog> persisteLog;
  std::unique_ptr<TLog> log;
  std::unique_ptr<TMensagem> mensagemErro;
  std::unique_ptr<TMensagem> mensagemErroCertificado;
  std::unique_ptr<TMensagem> mensagemInfo;
  std::unique_ptr<TMensagem> mensagemSucesso;
};

// The process's service; null before it is created.
extern TDMMensagens* DMMensagens;
