#pragma once
// The backup task (type 10004): one run makes one copy of one system of the
// installation, chosen in the task's form. A desktop program's work groups
// go into a .QWB archive (TQWBStudio); the server itself ("VORN") is dumped
// from PostgreSQL by TBackupVORN into a file named like an archive, which
// the restore form tells apart by its first bytes. Either way the copy is
// recorded in tb_tarefa_backup, from which the restore form offers it.
//
// Outside input: the destination and the work groups come from the client's
// task form. The destination must lie inside the roots the folder pickers
// open (links resolved first) and each group must be one plain folder name,
// so neither can point the copy or its date marks anywhere else.
//
// Besides the copy the run touches two files of the desktop programs: the
// MIQW lock IMPMIQW.QD (created and held deny-all for an EFQW copy with the
// MIQW data, and always removed again) and each copied group's CTNAVIS.QD,
// whose slot i (1 to 999, 32-bit little-endian YYYYMMDD) is the date of
// company i's last backup.

#include <memory>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TBackupVORN;
class TQWBStudio;
class TSistema;

class TTarefaBackupController : public TTarefaControllerDireruzi {
 public:
  // Adds the form fields. The database dump runner is made when a run needs
  // it (its construction reads conf.ini beside the server).
  TTarefaBackupController();
  ~TTarefaBackupController() override;

  // Checks in order, raising the first failure's message: the destination
  // (at least 2 characters, an existing folder, inside the configured
  // roots), a system chosen, each work group one plain folder name, and for
  // a desktop system with a filter, the groups and the filter itself.
  void validarCampos() override;
  // The run; never raises: a failure posts "Erro na tarefa:" + description +
  // "::" + the cause and sets status 10005, with no history row.
  void Executar() override;

  // The program and data version of the system's VERSAO.QD (empty texts when
  // it cannot be read), tried five times 100 ms apart on the task's clock.
  void lerVersoes(const std::string& sigla, std::string& versaoSistema, std::string& versaoDados);

 private:
  std::string valorCampo(const std::string& nome) const;
  bool campoMarcado(const std::string& nome) const;
  void resolverSistema();
  void verificarInstalacao();
  std::string caminhoCopiaBanco() const;
  void verificarBasesEFiltros();
  std::vector<std::string> selecaoEmpresas();
  std::string executarCompactacao();
  std::string executarBackupBanco(const std::string& caminho);
  void travarMIQW();
  void liberarMIQW();
  void gravarDatasBackup(const std::string& origem, const std::vector<std::string>& grupos,
                         const std::vector<std::string>& empresas);
  std::string sigla() const;

  std::unique_ptr<TSistema> sistemaBackupiando;
  std::vector<std::string> listaBases;
  std::vector<std::string> listaEmpresas;
  std::unique_ptr<TBackupVORN> backupDoVorn;
  std::string ArquivoControleMIQW;
  plat::File HandleArquivoControleMIQW;
};
