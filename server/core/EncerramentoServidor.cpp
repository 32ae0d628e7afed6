#include "server/core/EncerramentoServidor.h"

#include <mutex>

#include "platform/base/UiHooks.h"

namespace {

struct Encerramento {
  std::mutex mutex;
  std::function<void()> funcao;
};

Encerramento& encerramento() {
  static Encerramento e;
  return e;
}

}  // namespace

void instalarEncerrarServidor(std::function<void()> funcao) {
  auto& e = encerramento();
  std::lock_guard lock(e.mutex);
  e.funcao = std::move(funcao);
}

void encerrarServidor() {
  std::function<void()> funcao;
  {
    auto& e = encerramento();
    std::lock_guard lock(e.mutex);
    funcao = e.funcao;
  }
  if (funcao) {
    funcao();
  } else {
    plat::ui::requestQuit();
  }
}
