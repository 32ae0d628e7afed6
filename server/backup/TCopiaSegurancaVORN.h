#pragma once
// What the backup tool's button does, without the window: choose the
// destination, confirm, check that it can be written, dump, and report in
// the log. The tool's window (TfrmBackup) supplies the file choice, the log
// and the button; the confirmation goes through plat::ui::showMessage.
//
// Used on the window's thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class TCopiaSegurancaVORN {
 public:
  struct Tela {
    std::function<std::optional<std::string>()> escolherArquivo;  // empty: cancelled
    std::function<void()> limparLog;
    std::function<void(const std::string&)> adicionarLog;  // one line
    std::function<void(bool)> habilitarBotao;
    std::function<void()> processarMensagens;
  };

  // `pastaExecutavel`: where conf.ini lies (the running program's folder when empty).
  explicit TCopiaSegurancaVORN(Tela tela, std::filesystem::path pastaExecutavel = {});

  // One click of "Executar Cópia". Throws plat::Exception with the user's
  // message (configuration missing, destination not writable); the button is
  // enabled again first.
  void btnSalvarClick();

  // The destination check: an existing file must be replaceable and a new
  // file must be creatable in its folder. An existing backup is kept until a
  // new dump has succeeded.
  static void verificarDestino(const std::string& arquivo);

 private:
  Tela tela;
  std::filesystem::path pasta;
};
