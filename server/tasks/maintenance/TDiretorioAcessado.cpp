#include "server/tasks/maintenance/TDiretorioAcessado.h"

#include "platform/base/Exception.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "server/core/tarefas/TTarefaController.h"

namespace {
constexpr int32_t PRIMEIRO_SLOT = 1;
constexpr int32_t ULTIMO_SLOT = 3009;
constexpr std::size_t LINHAS_USUARIOS = 3010;
}  // namespace

TDiretorioAcessado::TDiretorioAcessado(const std::string& diretorio) {
  const auto local = caminhoLocalDesktop(diretorio);
  if (local.empty() || !plat::directoryExists(local.string()))
    throw plat::Exception("Diretório informado não existe.: " + diretorio);
  fDiretorio = diretorio;
  if (fDiretorio.empty() || (fDiretorio.back() != '\\' && fDiretorio.back() != '/')) fDiretorio += '\\';
  abrirArquivoExclusividade();
}

std::string TDiretorioAcessado::caminhoLocal(const std::string& nomeArquivo) const {
  return caminhoLocalDesktop(fDiretorio + nomeArquivo).string();
}

void TDiretorioAcessado::abrirArquivoExclusividade() {
  const std::string arquivo = caminhoLocal("EXCLUSIV.EXC");
  if (!plat::fileExists(arquivo)) plat::createEmptyFile(arquivo);
  // Nobody is excluded: every desktop program holds this file open too. A
  // failed open leaves the handle closed.
  fHandle.open(arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyNone);
}

bool TDiretorioAcessado::bloquear(int32_t slot) {
  return fHandle.isOpen() && fHandle.lock(static_cast<uint64_t>(slot), 1) == plat::LockStatus::Ok;
}

void TDiretorioAcessado::desbloquear(int32_t slot) {
  if (fHandle.isOpen()) fHandle.unlock(static_cast<uint64_t>(slot), 1);
}

bool TDiretorioAcessado::ocupado(int32_t slot) {
  // Asking, rather than locking and unlocking, never shows a peer that probes
  // at the same moment a slot that looks held.
  return !fHandle.isOpen() || fHandle.isLocked(static_cast<uint64_t>(slot), 1);
}

void TDiretorioAcessado::gravarNomeUsuario(int32_t slot, const std::string& nome) {
  if (slot < PRIMEIRO_SLOT || slot > ULTIMO_SLOT) return;
  const std::string arquivo = caminhoLocal("USUARIOS.EXC");
  plat::TextEncoding codificacao = plat::TextEncoding::Cp1252;
  fUsuarios.clear();
  if (auto bytes = plat::readFileBytes(arquivo)) fUsuarios = plat::decodeLines(*bytes, codificacao);
  while (fUsuarios.size() < LINHAS_USUARIOS) fUsuarios.emplace_back();
  fUsuarios[static_cast<std::size_t>(slot)] = nome;
  // Rewritten whole: a desktop program reading it meanwhile sees the old table
  // or the new one, never a part.
  plat::writeFileAtomic(arquivo, plat::encodeLines(fUsuarios, codificacao));
}

std::string TDiretorioAcessado::lerNomeUsuario(int32_t slot) {
  if (slot < PRIMEIRO_SLOT || slot > ULTIMO_SLOT) return {};
  const auto bytes = plat::readFileBytes(caminhoLocal("USUARIOS.EXC"));
  if (!bytes) return {};
  plat::TextEncoding codificacao;
  fUsuarios = plat::decodeLines(*bytes, codificacao);
  const auto k = static_cast<std::size_t>(slot);
  return k < fUsuarios.size() ? fUsuarios[k] : std::string();
}
