#pragma once
// The restore of the server's database from a dump file (pg_dump's custom or
// tar archive): the work of the restore tool's window, without the window.
//
// The current database is renamed aside (name + "_tmp") while a new one is
// built by pg_restore; the old one is dropped only after a successful restore
// and gets its name back after any failure, so a bad dump never costs the
// data. A database this run created is dropped again when the restore fails.
// Every step is reported line by line to the progress log.
//
// Two modes: manual (the user picks the file) and unattended (first argument
// "vorn" in any case, the file as the second), in which the server has just
// been told to end: the check for open connections then waits up to 60
// seconds for it, and the server is started again once the tool closes.
//
// Used by one thread (the window's); statements run on one connection to the
// maintenance database "postgres", outside transactions (PostgreSQL creates,
// renames and drops databases only there). Database names are the configured
// ones and always stand quoted in the statements; values are bound.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBancoDados;
namespace plat::db {
class Connection;
}

class TRestauracaoVORN {
 public:
  // `argumentos`: the command line without the program name. `pastaExecutavel`:
  // where conf.ini lies and the server program is started from (the running
  // program's folder when empty).
  explicit TRestauracaoVORN(std::vector<std::string> argumentos, std::filesystem::path pastaExecutavel = {});
  ~TRestauracaoVORN();
  TRestauracaoVORN(const TRestauracaoVORN&) = delete;
  TRestauracaoVORN& operator=(const TRestauracaoVORN&) = delete;

  // Called with each line added to the progress log (a window shows it).
  void setAoAdicionarLinha(std::function<void(const std::string&)> f) { aoAdicionarLinha = std::move(f); }
  void setAoLimparLog(std::function<void()> f) { aoLimparLog = std::move(f); }
  // Runs while pg_restore works and between waits, so a window can repaint.
  void setProcessarMensagens(std::function<void()> f) { processarMensagens = std::move(f); }
  // The pause between two checks for open connections (one second; tests
  // make it instant).
  void setPausa(std::function<void()> f) { pausa = std::move(f); }

  bool getModoAutomatico() const { return modoAutomatico; }
  const std::string& getArquivo() const { return arquivo; }
  void setArquivo(const std::string& valor) { arquivo = valor; }
  bool getPodeFechar() const { return podeFechar; }
  bool getHouveErro() const { return houveErro; }
  // Whether the last restaurar() put the dump's database in place; false
  // before it ran and after any failure (the old database kept).
  bool getRestaurou() const { return restaurou; }
  const std::vector<std::string>& getProgresso() const { return progresso; }
  TBancoDados& getBancoDados() { return *bancoDados; }

  // The whole procedure; never throws (errors end in the log). True when the
  // unattended close should follow (an unattended run that did not end in
  // an error block).
  bool restaurar();

  // Starts the server program beside the tool, on its own, its output in
  // "DireruziVorn.log" (iniciarDireruziVorn; unattended mode, when the window
  // closes). Nothing when the last restaurar() gave up because the server's
  // connections stayed open: that server still runs. Failures go to the log
  // sink of plat::ui.
  void iniciarServidor();

  // As TBackupVORN::verificarPathPostgres, for pg_restore.
  bool verificarPathPostgres() const;

  // The steps, public for the window and the tests.
  void conectar();
  void verificarConexoesAbertas();
  void validarArquivo();
  void moverParaBaseTemporaria();
  void desfazerRestauracao();
  bool existeBase(const std::string& nome);
  void excluirBase(const std::string& nome);
  void renomearBase(const std::string& origem, const std::string& destino);
  void substituirBase(const std::string& nome, const std::string& nomeTemporario);
  void criarBase();
  std::vector<std::string> gerarBatRestauracao(const std::string& arquivoDump) const;
  void executarBatRestauracao(const std::vector<std::string>& comando);

 private:
  void adicionar(const std::string& linha);
  void limpar();

  std::filesystem::path pasta;
  std::string arquivo;
  std::string porta;
  std::string baseManutencao = "postgres";
  std::string baseTemporaria;
  std::unique_ptr<TBancoDados> bancoDados;
  std::unique_ptr<plat::db::Connection> conn;
  bool modoAutomatico = false;
  bool podeFechar = false;
  bool houveErro = false;
  bool moveuBase = false;
  bool criouBase = false;
  bool restaurou = false;
  bool servidorEmExecucao = false;  // the open-connection check gave up
  std::vector<std::string> progresso;
  std::function<void(const std::string&)> aoAdicionarLinha;
  std::function<void()> aoLimparLog;
  std::function<void()> processarMensagens;
  std::function<void()> pausa;
};
