#include "server/core/GanchosSubsistemas.h"

#include <mutex>

namespace {

struct Ganchos {
  std::mutex mutex;
  std::function<void()> bufferizar;
  std::function<void()> fechar;
  std::function<bool(const std::string&)> pastaLivre;
  std::function<std::string(const std::string&)> versaoInstalada;
};

Ganchos& ganchos() {
  static Ganchos g;
  return g;
}

// A copy taken under the lock, so the call runs unlocked.
template <typename F>
F copia(F Ganchos::*membro) {
  auto& g = ganchos();
  std::lock_guard lock(g.mutex);
  return g.*membro;
}

template <typename F>
void instalar(F Ganchos::*membro, F funcao) {
  auto& g = ganchos();
  std::lock_guard lock(g.mutex);
  g.*membro = std::move(funcao);
}

}  // namespace

void instalarBufferizarCadastros(std::function<void()> funcao) { instalar(&Ganchos::bufferizar, std::move(funcao)); }
void instalarEnviarComandoFechar(std::function<void()> funcao) { instalar(&Ganchos::fechar, std::move(funcao)); }
void instalarPodeAcessarDiretorio(std::function<bool(const std::string&)> funcao) {
  instalar(&Ganchos::pastaLivre, std::move(funcao));
}

void instalarVersaoInstalada(std::function<std::string(const std::string&)> funcao) {
  instalar(&Ganchos::versaoInstalada, std::move(funcao));
}

void instalarGanchosSubsistemas(const TGanchosSubsistemas& ganchos) {
  instalarBufferizarCadastros(ganchos.bufferizarCadastros);
  instalarEnviarComandoFechar(ganchos.enviarComandoFechar);
  instalarPodeAcessarDiretorio(ganchos.podeAcessarDiretorio);
  instalarVersaoInstalada(ganchos.versaoInstalada);
}

void bufferizarCadastros() {
  if (auto f = copia(&Ganchos::bufferizar)) f();
}

void enviarComandoFecharWS() {
  if (auto f = copia(&Ganchos::fechar)) f();
}

bool pastaEmpresaLivre(const std::string& pastaEmpresa) {
  if (auto f = copia(&Ganchos::pastaLivre)) return f(pastaEmpresa);
  return true;
}

std::string versaoInstaladaPorSistema(const std::string& sigla) {
  if (auto f = copia(&Ganchos::versaoInstalada)) return f(sigla);
  return {};
}
