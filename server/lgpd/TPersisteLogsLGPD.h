#pragma once
// The five tables of the preserved access logs: the log rows, the work groups
// (one row per group and system, with a generated id the other tables keep),
// the desktop users, and the copy's and the purge's marks per (system, group,
// user). One object per operation: each has its own query and pooled
// connection, so the task's thread, the viewer and the main window never
// share one. Every value is a bound parameter. Database errors reach the
// caller as plat::db::DatabaseError.
//
// Lists of texts end every item with CR LF.
#include <string>

#include "server/lgpd/TDadosLogLGPD1.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteLogsLGPD : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  void inserirLog(int sistema, int codigousuario, int grupo, const std::string& datahora, int operacao, int empresa,
                  const std::string& arquivo, int registro, const std::string& detalhes);
  // inserirLog and the copy's mark of (sistema, grupo, codigousuario) set to
  // `codigo` (inserted when `marcaExiste` is false), in one transaction: both
  // are stored or neither.
  void inserirLogMarcandoLido(int sistema, int codigousuario, int grupo, const std::string& datahora, int operacao,
                              int empresa, const std::string& arquivo, int registro, const std::string& detalhes,
                              int codigo, bool marcaExiste);

  // The id of the group's row; 0 when there is none.
  int getIdGrupo(const std::string& grupo, int sistema);
  void inserirGrupo(const std::string& grupo, int sistema);

  bool existeUsuario(int codigousuario);
  // Stores the name in upper case.
  void inserirUsuario(int codigousuario, const std::string& nome);

  // The marks: -1 when there is none.
  int getUltimoCodigoLido(int sistema, int grupo, int codigousuario);
  void inserirUltimoCodigoLido(int sistema, int grupo, int codigousuario, int codigo);
  void atualizarUltimoCodigoLido(int sistema, int grupo, int codigousuario, int codigo);
  int getUltimoCodigoExpurgado(int sistema, int grupo, int codigousuario);
  void inserirUltimoCodigoExpurgado(int sistema, int grupo, int codigousuario, int codigo);
  void atualizarUltimoCodigoExpurgado(int sistema, int grupo, int codigousuario, int codigo);

  // The system's group names, ascending.
  std::string getGrupos(int sistema);
  // Every user name, ascending.
  std::string getUsuarios();
  // The user number of the name (compared in upper case); 0 when none.
  int getCodigoUsuario(const std::string& nome);
  // The table codes of the user's rows in the group, ascending.
  std::string getArquivos(int sistema, int grupo, int codigousuario);
  // Appends the user's rows in the group (of the one table code) to `lista`.
  void getLogs(int sistema, int grupo, int codigousuario, TListaLogsLGPD& lista);
  void getLogsArquivo(int sistema, int grupo, int codigousuario, const std::string& arquivo, TListaLogsLGPD& lista);

  // Empties the five tables together in one transaction: on a failure none
  // is emptied (a half-emptied set would let the next run copy again the
  // rows that are still preserved).
  static void deletarTabelasLGPD();

 private:
  // Empties one table of the fixed list (its index in it).
  void deletarTabela(int tabela);
  int getMarca(const char* tabela, int sistema, int grupo, int codigousuario);
  void inserirMarca(const char* tabela, int sistema, int grupo, int codigousuario, int codigo);
  void atualizarMarca(const char* tabela, int sistema, int grupo, int codigousuario, int codigo);
  void lerLogs(const plat::db::Result& r, int codigousuario, TListaLogsLGPD& lista);
};
