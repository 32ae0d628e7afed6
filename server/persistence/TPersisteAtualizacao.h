#pragma once
// The one version per system that the update task downloaded and has not
// installed yet: the installer file at a fixed place and its tb_atualizacoes
// row (version, release notes, path, reseller code, conversion flag, release
// date, and the digest recorded at download: nothing may run an installer
// whose digest is empty or differs).
//
// Installer places (paths in the Windows form, as stored and answered; files
// reached through the process's plat::PathMapper):
// - the server (VORN) and the client (VNCLIENTE): the product installer
//   folder, the server's folder with its first "VORN\DIRERUZI" (any case)
//   replaced by "ATUALIZACOES", as "InstalarDireruziVORN.exe" and
//   "InstalarVORN.exe";
// - any other system: the systems folder + "ATUALIZACOES\", as "Instalar" +
//   the acronym + ".exe".
// A folder that is missing is created; one that cannot be raises
// "Não foi possível criar a pasta: '<folder>'." before anything is written.
//
// One object serves one step of the update task on its thread; database
// errors reach the caller as plat::db::DatabaseError.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteAtualizacao : public TDataAccessObject {
 public:
  TPersisteAtualizacao();
  explicit TPersisteAtualizacao(plat::db::Connection& conexao);

  // Deletes the row of the version's system.
  void excluirAtualizacao(const TSistemaDownload& versao);
  // Writes the installer (up to 5 tries a second apart) and then its row with
  // the digest. When every try fails: the error message "Erro salvando
  // arquivo de instalação:<path>" (title "Atualizações"), no row, no
  // exception.
  void salvarAtualizacao(const TSistemaDownload& versao, std::string_view instalador, const std::string& hash = {});
  // The row alone, for an installer already written to the same path.
  void registrarAtualizacao(const TSistemaDownload& versao, const std::string& hash = {});

  // Columns of the system's row; empty, 0 or the zero date-time without a
  // row. A failing system lookup raises "Não é possível recuperar o código
  // do sistema <acronym>".
  std::string getVersao(const std::string& sigla);
  std::string getCaminhoArquivo(const std::string& sigla);
  plat::TDateTime getDataDownload(const std::string& sigla);
  int getTemConversao(const std::string& sigla);
  int getRevenda(const std::string& sigla);
  std::string getHash(const std::string& sigla);

  // Windows form, with trailing backslash; created when missing unless
  // `criar` is false (then only named). A folder that cannot be created
  // throws plat::Exception "Não foi possível criar a pasta: '<pasta>'.".
  std::string getPastaAtualizacoes(bool criar = true);
  std::string getPastaInstaladoresProduto(bool criar = true);
  // Creates a folder of that form when missing; throws as above.
  static void criarPasta(const std::string& pasta);
  // Where the version's installer goes (Windows form); creates its folder.
  std::string getCaminhoInstalador(const TSistemaDownload& versao);

  // The installation's reseller code written with each row (conf.ini
  // [ATUALIZACAO] Revenda beside the server, 0 when absent).
  void setRevenda(int revenda) { fRevenda = revenda; }
  // The server program's folder (local); its running folder by default.
  void setPastaPrograma(std::filesystem::path pasta) { fPastaPrograma = std::move(pasta); }
  // The wait between two tries of writing the installer (tests: none).
  void setPausa(std::function<void()> pausa) { fPausa = std::move(pausa); }

 private:
  int getIdSistema(const std::string& sigla);
  plat::db::Result lerColuna(const std::string& sigla, const char* coluna);
  void inserirRegistro(const TSistemaDownload& versao, const std::string& caminho, const std::string& hash);

  int fRevenda = 0;
  std::filesystem::path fPastaPrograma;
  std::function<void()> fPausa;
};
