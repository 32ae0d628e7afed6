/*
 * Reads folders and version files of the desktop systems from the local disk. Windows-form paths
 * go through `caminhoLocalDesktop` first, and an empty result means there is no local place for
 * them. Failures come back as empty results or unset flags, not as exceptions of their own.
 */
#include "server/core/cadastro/PastasCadastro.h"

#include <algorithm>

#include "platform/base/LittleEndian.h"
#include "platform/base/Utf8.h"
#include "platform/files/File.h"
#include "server/core/tarefas/TTarefaController.h"

namespace fs = std::filesystem;

namespace pastasCadastro {

std::vector<Subpasta> subpastas(const fs::path& pasta) {
  std::vector<Subpasta> r;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::error_code e2;
    // `is_directory` follows links, so a link to a folder passes and a broken one is skipped. The
    // separate `e2` keeps one bad entry from ending the walk, which stops on `ec`.
    if (!it->is_directory(e2)) continue;
    r.push_back({it->path().filename().string(), it->is_symlink(e2)});
  }
  // readdir's order is arbitrary; the desktop programs' is by name.
  std::sort(r.begin(), r.end(),
            [](const Subpasta& a, const Subpasta& b) { return plat::utf8::upper(a.nome) < plat::utf8::upper(b.nome); });
  return r;
}

std::string pastaEngine(const std::string& pastaWindows) {
  std::string local = caminhoLocalDesktop(pastaWindows).string();
  if (local.empty()) return local;
  while (local.size() > 1 && local.back() == '/') local.pop_back();
  return local + "/";
}

Versao lerVersao(const std::string& arquivoWindows) {
  Versao v;
  const fs::path local = caminhoLocalDesktop(arquivoWindows);
  std::error_code ec;
  // Both flags stay false here; a file that exists but cannot be opened returns with only `existe`
  // set.
  if (local.empty() || !fs::is_regular_file(local, ec)) return v;
  v.existe = true;
  plat::File arquivo;
  if (arquivo.open(local.string(), plat::FileAccess::ReadWrite, plat::FileShare::DenyNone) != plat::OpenStatus::Ok)
    return v;
  v.aberto = true;
  uint8_t bytes[4] = {0, 0, 0, 0};
  arquivo.readAt(bytes, sizeof bytes, 0);
  v.valor = plat::readLE<int32_t>(bytes);
  return v;
}

}  // namespace pastasCadastro
