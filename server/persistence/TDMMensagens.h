#pragma once
// The message and log service of a process (the global DMMensagens): user
// messages (errors, successes, information, certificate errors) in
// tb_mensagens and log lines (error 10001, warning 10002, debug 10999) in
// tb_log, the new-log flag the log display polls, the flag of a running
// web-service send, and lines of the debug file.
//
// DMMensagens is never missing and a write never throws. Before any service
// is created, DMMensagens is the process's fallback, which has no database:
// each line goes to the program's log (the standard error unless a program
// installs its own sink, see plat::ui::log) with its level, as "text" for a
// log line and "title: text" for a message, and is kept. A service that
// cannot reach the database (no connection definition "pg_qw" yet, the
// server away, the connection cut) does the same. Kept lines are written,
// oldest first and before the line at hand, at the next write of a service
// that reaches the database; the fallback's are taken by any service. At most
// kMaxPendentes records (a log line or a message each) wait in one service;
// past that the oldest are dropped and, once the database is back, one
// warning line says how many. A record the database refuses for what it holds
// (a title longer than its column) is never kept: the line and the refusal go
// to the program's log, and the other records of the call are still written.
// A connection cut after the database took a record but before it answered
// leaves that record to be written again: a line may be doubled, never lost.
//
// Any thread may call any operation. filaDasMensagens serialises every write
// of one service on its two long-lived data-access objects (one connection
// each) and on its kept records; filaNovaMensagem guards the new-log flag and
// is only ever taken inside filaDasMensagens or alone. A service takes the
// fallback's filaDasMensagens inside its own, never the other way round.
//
// The first service created while none is published becomes DMMensagens.
// Its destructor puts the fallback back before anything else, then waits for
// the calls that reached the service through DMMensagens to return, and
// hands the records it still keeps to the fallback: DMMensagens never
// dangles, whichever thread holds it. A caller that holds a service by its
// own name (not through DMMensagens) keeps it alive while it calls.
//
// The pending folder and the company of a message are the calling thread's
// (TContextoTarefa), never another thread's.
//
// The service connects at its first write.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QObject;
class TMensagem;
namespace plat::ui {
enum class LogLevel;
}
class TPersisteLog;
class TPersisteMensagem;
struct TRegistroPendente;
struct TRegistrosPendentes;

class TDMMensagens {
 public:
  // The records a service keeps while the database is away.
  static constexpr std::size_t kMaxPendentes = 1000;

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
  // Type 10002. `jaMostrada`: the line is on the program's log already (a
  // start-up line shown as a row of the main window), so while it waits for
  // the database it is kept without being shown a second time.
  void inserirLogAviso(const std::string& mensagem, bool jaMostrada = false);
  void inserirLogDebug(const std::string& mensagem);  // type 10999
  // "A tarefa '<descricao>' etapa <etapa> foi iniciada." (10002)
  void inserirLogInicioTarefa(const std::string& descricao, int etapa);
  // "A etapa <etapa> da tarefa '<descricao>' foi finalizada." (10002)
  void inserirLogFimTarefa(const std::string& descricao, int etapa);
  // Stores the caller's message unchanged, then its text as a log line of
  // type 10002. The message stays the caller's.
  void inserirMensagem(const TMensagem& mensagem);

  // Debug file only: the pending log folder (consumed) as
  // "Diretorio Atual: <folder>", then the text.
  void inserirLogDebugServicoSat(const std::string& mensagem);
  // Debug file only: the text as one line.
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

  // The records waiting for the database, and those dropped to keep within
  // kMaxPendentes since the last write that reached it.
  std::size_t pendentes();
  std::size_t descartados();

 private:
  friend class TAcessoDMMensagens;
  struct Reserva {};
  // The fallback: no data-access objects, every write kept.
  explicit TDMMensagens(Reserva);
  static TDMMensagens& reserva();

  // What a folder given by the caller does to the message's folder line.
  enum class RegraDiretorio { SoPendente, ExplicitoMostra, ExplicitoOculta };
  void gravarMensagem(int tipoMensagem, int tipoLog, const std::string& mensagem, const std::string& titulo,
                      bool comEmpresa, RegraDiretorio regra, const std::string& diretorio);
  void gravarLog(const std::string& mensagem, int tipoLog, bool jaMostrada = false);
  // Takes the records of one call (in the order they are written), writes
  // them after the kept ones or keeps them; `linha` is what the program's
  // log shows when they are kept. Never throws.
  void entregar(TRegistrosPendentes novos, const std::string& linha, plat::ui::LogLevel nivel, bool jaMostrada = false);
  // Under filaDasMensagens: whether every kept record is written now.
  bool gravarPendentes();
  void guardar(TRegistrosPendentes& registros);
  // Under filaDasMensagens of both.
  void trazerDaReserva();
  // Under filaDasMensagens: the program's log is told why the database
  // refused a record.
  void avisarRecusa(const TRegistroPendente& registro, const std::string& causa);
  // Under filaDasMensagens: a line for the program's log once the lock is
  // released.
  void mostrar(plat::ui::LogLevel nivel, std::string linha);

  const bool comBanco;
  std::mutex filaNovaMensagem;
  std::mutex filaDasMensagens;
  bool novaMensagemNoLog = true;
  std::atomic<int32_t> webServiceAtivoAtomic{0};
  bool memoMensagensVisivel = false;
  QObject* memoMensagens = nullptr;
  std::unique_ptr<TPersisteMensagem> persisteMensagem;
  std::unique_ptr<TPersisteLog> persisteLog;
  std::unique_ptr<TRegistrosPendentes> guardados;
  std::size_t descartadosDesdeUltimaGravacao = 0;
  std::vector<std::pair<plat::ui::LogLevel, std::string>> aMostrar;
  // Calls in progress that reached this service through DMMensagens; under
  // the publication lock.
  int usosPeloGlobal = 0;
};

// The type of DMMensagens: `DMMensagens->op(...)` calls the published service,
// or the fallback when none is published, and keeps that service alive until
// the end of the statement.
class TAcessoDMMensagens {
 public:
  class Uso {
   public:
    Uso(TDMMensagens* servico, bool publicado) : servico_(servico), publicado_(publicado) {}
    ~Uso();
    Uso(const Uso&) = delete;
    Uso& operator=(const Uso&) = delete;
    TDMMensagens* operator->() const { return servico_; }

   private:
    TDMMensagens* servico_;
    bool publicado_;
  };

  Uso operator->() const;
  // Whether no service is published (writes go to the fallback); for tests.
  bool semServico() const;
};

extern TAcessoDMMensagens DMMensagens;
