/*
 * Opens a record file, trying again while it cannot be had and creating it when it is missing.
 */
#include "qwvcl/recordengine/AbreArq.h"

#include "platform/base/Exception.h"
#include "platform/base/PathText.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"

bool AbreArq(plat::File& arquivo, const std::string& caminho, bool somenteLeitura, bool silencioso,
             const std::string& nomeOpcao) {
  const auto acesso = somenteLeitura ? plat::FileAccess::Read : plat::FileAccess::ReadWrite;
  for (int i = 0;; ++i) {
    const plat::OpenStatus status = arquivo.open(caminho, acesso, plat::FileShare::DenyWrite);
    if (status == plat::OpenStatus::Ok) return true;
    // Leaves before another wait: i from 0 to 60 makes 61 attempts with at most 60 pauses, about
    // 30 seconds.
    if (i == 60) break;
    if (status == plat::OpenStatus::NotFound && i <= 1) {
      // A missing file is created at once the first time; if still missing at i = 1, it gets 50 ms
      // first.
      if (i == 1) plat::sleepMilliseconds(50);
      const std::string pasta = plat::folderOf(caminho);
      if (!pasta.empty()) plat::createDirectories(pasta);
      plat::createEmptyFile(caminho);
    } else {
      plat::sleepMilliseconds(500);
    }
  }
  if (silencioso) return false;
  throw plat::Exception("Erro on AbreArq. '" + nomeOpcao + ">\r\n" + caminho + ".\r\nErro na abertura");
}
