/*
 * Carries out one click on the backup button, from the file choice to the last report line,
 * through the callbacks in Tela. btnSalvarClick builds a TBackupVORN for the click, asks for the
 * destination and the confirmation, has verificarDestino test the path, and copies the dump's
 * report to the log line by line. From the moment the button is disabled, each way out enables it
 * again.
 */
#include "server/backup/TCopiaSegurancaVORN.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "server/backup/TBackupVORN.h"

TCopiaSegurancaVORN::TCopiaSegurancaVORN(Tela t, std::filesystem::path pastaExecutavel)
    : tela(std::move(t)), pasta(std::move(pastaExecutavel)) {}

void TCopiaSegurancaVORN::verificarDestino(const std::string& arquivo) {
  const std::filesystem::path destino(arquivo);
  auto pastaDestino = destino.parent_path();
  // A bare file name has no parent path, and access on an empty path would fail; "." stands for
  // the current folder.
  if (pastaDestino.empty()) pastaDestino = ".";
  std::error_code ec;
  // Replacing a file takes a folder we may write in, and a file, not a folder.
  if (std::filesystem::exists(destino, ec) &&
      (std::filesystem::is_directory(destino, ec) || ::access(pastaDestino.c_str(), W_OK) != 0)) {
    throw plat::Exception("Impossível excluir arquivo de destino. Verifique as permissões de gravação.");
  }
  // Creating a file is the real proof that the folder can be written; the random name keeps the
  // test away from an existing backup.
  std::string teste = destino.string() + ".teste-XXXXXX";
  const int fd = ::mkstemp(teste.data());
  if (fd < 0) throw plat::Exception("Impossível criar arquivo de destino. Verifique as permissões de gravação.");
  ::close(fd);
  std::filesystem::remove(teste, ec);
}

void TCopiaSegurancaVORN::btnSalvarClick() {
  tela.limparLog();
  // Throws when conf.ini or the port is missing, while the button is still enabled and nothing has
  // been asked.
  TBackupVORN backup(pasta);
  if (tela.processarMensagens) backup.setProcessarMensagens(tela.processarMensagens);
  // Only a warning: the click goes on, and a pg_dump that cannot start shows up in the report.
  if (!backup.verificarPathPostgres())
    tela.adicionarLog("O caminho do PostGres não está informado no Path deste usuário.");
  const auto escolhido = tela.escolherArquivo();
  if (!escolhido || escolhido->empty()) return;
  const std::string arquivo = *escolhido;
  tela.habilitarBotao(false);
  plat::ui::MessageRequest pergunta;
  pergunta.title = "Atenção";
  pergunta.text = "Este processo irá executar a cópia do banco de dados do VORN.\nOs dados serão salvos em: '" +
                  arquivo + "'.\nDeseja prosseguir?";
  pergunta.icon = plat::ui::Icon::Question;
  pergunta.buttons = plat::ui::Yes | plat::ui::No;
  pergunta.defaultButton = plat::ui::Yes;
  if (plat::ui::showMessage(pergunta) != plat::ui::Yes) {
    tela.habilitarBotao(true);
    return;
  }
  try {
    verificarDestino(arquivo);
    tela.adicionarLog("Salvando backup em " + arquivo);
    if (tela.processarMensagens) tela.processarMensagens();
    const std::string relatorio = backup.executarBackup(processarEspacos(arquivo));
    size_t inicio = 0;
    // "a\r\n\r\nb\r\n" gives the lines "a", "" and "b"; the last CR LF adds no empty line because
    // inicio has then reached the size.
    while (inicio < relatorio.size()) {
      auto fim = relatorio.find("\r\n", inicio);
      if (fim == std::string::npos) fim = relatorio.size();
      tela.adicionarLog(relatorio.substr(inicio, fim - inicio));
      inicio = fim + 2;
    }
  } catch (...) {
    tela.habilitarBotao(true);
    throw;
  }
  tela.habilitarBotao(true);
}
