#pragma once
// The daily preservation of the desktop programs' access logs (task kind
// 10018): for every system, work group and user it copies the log records of
// personal-data tables into tb_lgpd_logs, then purges the user's records of
// other tables older than the user's retention (DiasLog), counted from the
// history's reference (TReferenciaLimpeza) when that is before the task's
// clock, so a clock set ahead purges no more than the right clock would. Once per
// installation it first removes the older per-user audit files
// (apagarArquivosAntigos, marker "DELLOGSOLD.QD" in the server's folder).
//
// Progress survives between runs in two marks per (system, group, user): the
// copy's and the purge's last settled log code. Both resume at the first
// record whose code is greater than their mark, so a record the purge
// removed never stops the copy. The copy stores a personal-data record's row
// and moves its mark in one transaction, so a record is never preserved twice
// nor marked without its row; a row the database refuses for its content
// (SQLSTATE class 22 or 23) is passed by the mark alone. The purge's mark
// stops before the first record still too young to purge, so it is seen
// again by later runs.
//
// A run ends at HoraLimite, 06:00 of the day after it started (the task's
// clock), leaving status 10002. It runs on the schedule run's thread and
// builds its own user tables; the engine's folders and current user number
// are the thread's, set around each table access (the user's number selects
// the file "GLG" + three digits + ".QD"). Users numbered 300 or more have no
// log file of their own and are skipped. Messages are debug lines of the
// server log. Executar never lets an exception escape.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class QWDataSource;
class QWTable;
class TDMUsuarios;
class TReferenciaLimpeza;

class TTarefaPreservarLogsLGPDController : public TTarefaControllerDireruzi {
 public:
  TTarefaPreservarLogsLGPDController();
  ~TTarefaPreservarLogsLGPDController() override;

  void Executar() override;

  // The table codes whose log records hold personal data (any case, whole text).
  static bool arquivoComDadosPessoais(const std::string& arquivo);

  // What the purge counts ages from besides the task's clock; the process's
  // own unless set. Must outlive the run.
  void setReferenciaLimpeza(TReferenciaLimpeza& referencia) { fReferencia = &referencia; }

 private:
  TDMUsuarios& dm();
  void logDebug(const std::string& mensagem);
  // The work groups of Sistema: folder names in upper case, byte order,
  // without SISTEMA.
  std::vector<std::string> listarGrupos();
  void gravarGrupoBD();
  void processarLogs();
  bool horaLimiteAtingida();
  bool usuarioCadastrado();
  bool usuarioAtivo(int numero);
  void processarLogUsuario();
  void expurgarLogsUsuario();
  void apagarArquivosAntigos();

  // DirBase as a local folder with its trailing '/' (empty when it is not
  // mapped) and the general data folder beside the group's.
  std::string pastaLocal() const;
  std::string pastaDadosGerais() const;
  // Opens the users register; false when it has no file.
  bool abrirUsuarios(QWDataSource& ds);
  int quantidadeUsuarios();
  // Positions on user `numero`; false when absent.
  bool buscarUsuario(QWDataSource& ds, int numero);
  std::string nomeUsuarioDesktop(int numero);
  std::string dataCorteExpurgo(int numero);
  int sistemaBD() const;
  int grupoBD() const;
  int usuarioBD() const;
  // The marks move once per record: whether the row exists is known from
  // the read that opened the loop, so each move is one statement.
  void gravarUltimoCodigoLido(int codigo, bool& marcaExiste);
  void gravarUltimoCodigoExpurgado(int codigo, bool& marcaExiste);
  // Stores the record's row and moves the copy's mark to `codigo` together.
  void gravarLogLGPD(const std::string& dataHora, QWDataSource& ds, const std::string& detalhes, int codigo,
                     bool& marcaExiste);

  std::string Sistema;
  std::string Grupo;
  std::string CodigoUsuario;
  std::string CodigoGrupoBD;
  std::string DirBase;  // Windows form, with its trailing backslash
  plat::TDateTime HoraLimite = 0;
  std::unique_ptr<TDMUsuarios> fDM;
  TReferenciaLimpeza* fReferencia = nullptr;
};

// 10001 ATQW, 10002 DPQW, 10003 EFQW, 10004 SCQW, 10005 GEQW, else 11000.
int codigoSistemaBD(const std::string& sistema);
// 1 ATQW, 2 DPQW, 3 EFQW, 4 GEQW, 5 SCQW; else empty.
std::string nomeSistema(int numero);
// The number in three digits at least ("001", "1234").
std::string formatarCodigoUsuario(int numero);
// The details of a log record as they are stored: empty as "0", apostrophes
// as double quotes, CR LF "<>:" and "#" removed, NUL characters dropped.
std::string limparDetalhesLog(const std::string& detalhes);
