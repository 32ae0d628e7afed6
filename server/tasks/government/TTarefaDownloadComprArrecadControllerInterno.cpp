#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

#include <system_error>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/TJson.h"

namespace fs = std::filesystem;

namespace comprovantesArrecadacao {

std::string pastaLocal(const std::string& pastaWindows) {
  const fs::path local = caminhoLocalDesktop(pastaWindows);
  if (local.empty()) throw plat::Exception("Pasta inacess\u00edvel: " + pastaWindows);
  std::string texto = local.string();
  if (texto.empty() || texto.back() != '/') texto += '/';
  return texto;
}

bool criarPasta(const std::string& pastaWindows) {
  const fs::path local = caminhoLocalDesktop(pastaWindows);
  if (local.empty()) return false;
  std::error_code ec;
  fs::create_directories(local, ec);
  return fs::is_directory(local, ec);
}

fs::path arquivoNaPasta(const fs::path& pasta, const std::string& nome) {
  return plat::resolveFileName((pasta / nome).string());
}

bool arquivoRegular(const fs::path& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::is_regular_file(arquivo, ec);
}

bool existeNaPasta(const fs::path& pasta, const std::string& nome) {
  return arquivoRegular(arquivoNaPasta(pasta, nome));
}

std::string textoRequisicao(const std::vector<std::pair<const char*, std::string>>& membros) {
  TJson raiz("", "", TJson::tjObjeto);
  raiz.setUltimo(true);
  for (const auto& [chave, valor] : membros) raiz.adicionar(std::make_unique<TJson>(chave, valor, TJson::tjTexto));
  return plat::cp1252::fromUtf8(raiz.gerarTexto()) + "\r\n";
}

std::string lerTexto(const fs::path& arquivo) {
  plat::TextEncoding codificacao{};
  std::string texto;
  for (const auto& linha : plat::decodeLines(plat::readFileBytes(arquivo).value_or(""), codificacao))
    texto += linha + "\r\n";
  return texto;
}

}  // namespace comprovantesArrecadacao
