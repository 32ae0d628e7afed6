#pragma once
// The dump of the server's database into one file (PostgreSQL's custom
// archive format, made by pg_dump), with a short report as text. Used by the
// backup tool and by the server's backup task.
//
// pg_dump runs with an argument vector; the password reaches it only through
// its environment (PGPASSWORD), never an argument, a file or the report. The
// dump is written under a temporary name beside the destination and replaces
// an earlier backup of that name only once pg_dump has succeeded, so a failed
// run never costs the previous backup.
//
// An object is used by one thread at a time; several objects may dump at
// once (nothing is shared between runs).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBancoDados;

// The text in one pair of double quotes when it holds a blank, else as it is
// (an already quoted text with a blank is quoted again).
std::string processarEspacos(const std::string& texto);

class TBackupVORN {
 public:
  // `pastaExecutavel`: where conf.ini lies (the running program's folder when
  // empty). Reads the port; throws plat::Exception with the user's message
  // when conf.ini or its [POSTGRES] Port is missing.
  explicit TBackupVORN(std::filesystem::path pastaExecutavel = {});
  ~TBackupVORN();
  TBackupVORN(const TBackupVORN&) = delete;
  TBackupVORN& operator=(const TBackupVORN&) = delete;

  // True when pg_dump can be found: on PATH, else in the configured client
  // folder ([POSTGRES] PastaCliente, default PostgreSQL 15's).
  bool verificarPathPostgres() const;

  // Dumps the database into `arquivo` (a path, in double quotes when it holds
  // a blank) and returns the report: on success pg_dump's progress lines
  // without their "pg_dump: " prefix, an empty line and "Backup concluído com
  // sucesso!"; on failure everything the run printed, ending with "Erro
  // executando backup.". Each line ends in CR LF. Never throws for a failed
  // dump: the report and the absent file tell.
  std::string executarBackup(const std::string& arquivo);
  // Whether the last executarBackup left a whole dump at its destination.
  bool getBackupConcluido() const { return backupConcluido; }

  // Runs while pg_dump works (about every 100 ms): a window's repaint.
  void setProcessarMensagens(std::function<void()> f) { processarMensagens = std::move(f); }

  const std::string& getPorta() const { return porta; }
  TBancoDados& getBancoDados() { return *bancoDados; }
  const std::vector<std::string>& getSaida() const { return saida; }

  // The command (argument vector) that dumps into `destino` (a plain path).
  std::vector<std::string> gerarBatBackup(const std::string& destino) const;

 private:
  void executarBat(const std::vector<std::string>& comando, const std::string& temporario, const std::string& destino);
  void carregarPorta();

  std::filesystem::path pasta;
  std::string porta;
  std::vector<std::string> saida;
  bool backupConcluido = false;
  std::unique_ptr<TBancoDados> bancoDados;
  std::function<void()> processarMensagens;
};
