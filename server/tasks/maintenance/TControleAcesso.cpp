/*
 * Takes, names and releases exclusive slots on work-group folders, and reports who else occupies
 * them. Taking a folder scans its slots, locks the exclusive one, writes the user name and then
 * keeps the TDiretorioAcessado in a list; that list is what the ownership test, renaming and
 * release consult. The user slot must be defined first, because both the scan and the lock depend
 * on it.
 */
#include "server/tasks/maintenance/TControleAcesso.h"

#include <memory>

#include "platform/base/Strings.h"

namespace {
constexpr int32_t DESLOCAMENTO_EXCLUSIVO = 200;
constexpr int32_t ULTIMO_SLOT = 3009;
constexpr int32_t ULTIMO_PRESENTE = 1009;
constexpr int32_t PRIMEIRO_BLOQUEIO = 2001;
}  // namespace

// Changing the user while folders are held would make liberarAcessoExclusivo unlock a different
// slot from the one that was taken.
void TControleAcesso::definirUsuario(int32_t usuario) {
  fUsuario = usuario;
  fUsuarioExclusivo = usuario + DESLOCAMENTO_EXCLUSIVO;
}

void TControleAcesso::setNomeUsuario(const std::string& nome) {
  fNomeUsuario = plat::trim(nome);
  if (fNomeUsuario.empty()) fNomeUsuario = nomeUsuarioPadrao();
  for (int i = 0; i < fDiretoriosExclusivos.count(); ++i)
    fDiretoriosExclusivos.get(i)->gravarNomeUsuario(fUsuarioExclusivo, fNomeUsuario);
}

bool TControleAcesso::possuiAcessoExclusivo(const std::string& pasta) const {
  for (int i = 0; i < fDiretoriosExclusivos.count(); ++i)
    if (fDiretoriosExclusivos.get(i)->getDiretorio() == pasta) return true;
  return false;
}

// Skips the user slot but not the object's own exclusive slot, so obterAcessoExclusivo calls it
// before locking.
bool TControleAcesso::existeOutroUsuario(TDiretorioAcessado& diretorio) const {
  for (int32_t k = 1; k <= ULTIMO_SLOT; ++k)
    if (k != fUsuario && diretorio.ocupado(k)) return true;
  return false;
}

bool TControleAcesso::obterAcessoExclusivo(const std::string& pasta) {
  if (fSemControle || possuiAcessoExclusivo(pasta)) return true;
  auto diretorio = std::make_unique<TDiretorioAcessado>(pasta);
  // Until the add below, the folder object is local, so every early return or exception destroys
  // it and nothing stays recorded as held.
  if (existeOutroUsuario(*diretorio)) return false;
  if (!diretorio->bloquear(fUsuarioExclusivo)) return false;
  // A table that cannot be written lets the slot go with the handle.
  diretorio->gravarNomeUsuario(fUsuarioExclusivo, fNomeUsuario);
  fDiretoriosExclusivos.add(std::move(diretorio));
  return true;
}

void TControleAcesso::liberarAcessoExclusivo(const std::string& pasta) {
  for (int i = 0; i < fDiretoriosExclusivos.count(); ++i) {
    TDiretorioAcessado* d = fDiretoriosExclusivos.get(i);
    if (d->getDiretorio() != pasta) continue;
    d->desbloquear(fUsuarioExclusivo);
    // The removal invalidates d and shifts the list, hence the immediate return.
    fDiretoriosExclusivos.remove(i);  // closes the lock file
    return;
  }
}

std::vector<std::string> TControleAcesso::listarUsuarios(const std::string& pasta) const {
  TDiretorioAcessado diretorio(pasta);
  std::vector<std::string> acessados;
  for (int32_t k = 1; k <= ULTIMO_PRESENTE; ++k)
    if (k != fUsuario && diretorio.ocupado(k))
      acessados.push_back(std::to_string(k) + " - " + diretorio.lerNomeUsuario(k));
  std::string bloqueando;
  // Stops at the first holder found, so at most one blocking user is reported.
  for (int32_t k = PRIMEIRO_BLOQUEIO; k <= ULTIMO_SLOT; ++k) {
    if (k != fUsuarioExclusivo && diretorio.ocupado(k)) {
      bloqueando = std::to_string(k) + " - " + diretorio.lerNomeUsuario(k);
      break;
    }
  }
  std::vector<std::string> lista;
  if (!bloqueando.empty()) lista.push_back("Usuário Bloqueando: " + bloqueando);
  if (!acessados.empty()) {
    lista.push_back("Usuários Acessados:");
    lista.insert(lista.end(), acessados.begin(), acessados.end());
  }
  return lista;
}
