#include "server/core/tarefas/ControleVNemExecucao.h"

#include <fstream>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Strings.h"
#include "platform/paths/RenameNoReplace.h"

namespace {

std::mutex& mutexControleVN() {
  static std::mutex m;
  return m;
}

}  // namespace

void gravarControleVNemExecucao(const std::filesystem::path& pasta, plat::Clock& relogio,
                                std::chrono::milliseconds pausa,
                                const std::function<void(const std::string&)>& aposGravar) {
  try {
    {
      std::lock_guard lock(mutexControleVN());
      const std::string linha1 = plat::dateTimeToStr(relogio.now());
      const std::string linha2 = plat::floatToStr(relogio.now());
      const auto gravar = pasta / kArqControleVNgravar;
      bool gravado = false;
      {
        std::ofstream out(gravar, std::ios::binary | std::ios::trunc);
        out << linha1 << "\r\n" << linha2 << "\r\n";
        out.close();
        gravado = static_cast<bool>(out);
      }
      if (aposGravar) aposGravar(linha1);
      relogio.sleep(pausa);
      // A file that could not be written whole is never published.
      if (gravado) plat::renameNoReplace(gravar, pasta / kArqControleVNintermediario);
    }
    relogio.sleep(pausa);
  } catch (...) {
    // The control file is a signal to the desktop programs, never a reason to stop the scheduler.
  }
}
