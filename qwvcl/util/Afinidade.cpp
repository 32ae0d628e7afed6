#include "qwvcl/util/Afinidade.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/affinity/Affinity.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/ini/TextLines.h"

namespace {

constexpr const char* kArquivo = "AFINIDADE.QW";

// The file's lines; false when it does not exist.
bool lerLinhas(const std::filesystem::path& arquivo, std::vector<std::string>& linhas) {
  const auto bytes = plat::readFileBytes(arquivo);
  if (!bytes) return false;
  plat::TextEncoding encoding{};
  linhas = plat::decodeLines(*bytes, encoding);
  return true;
}

// Digit k of the file names the k-th processor the process was allowed at
// start (counted from 0): on a machine that allows all of them that is
// processor k; under a narrower set (taskset, a container's cpuset) the file
// keeps choosing among the processors that are ours. A digit beyond those
// names nothing; a choice of none changes nothing.
void aplicarEscolha(const bool* escolhido, int digitos) {
  const auto permitidos = plat::affinity::startProcessors();
  std::vector<int> processadores;
  for (int k = 0; k < digitos && k < static_cast<int>(permitidos.size()); ++k) {
    if (escolhido[k]) processadores.push_back(permitidos[static_cast<std::size_t>(k)]);
  }
  (void)plat::affinity::setProcessProcessors(processadores);  // an empty set changes nothing
}

}  // namespace

bool ajustaAfinidadePeloArquivo() { return ajustaAfinidadePeloArquivo(plat::programFolder()); }

bool ajustaAfinidadePeloArquivo(const std::filesystem::path& pasta) {
  const auto arquivo = pasta / kArquivo;
  std::vector<std::string> linhas;
  if (!lerLinhas(arquivo, linhas)) return false;

  bool porPrograma = false;
  for (const auto& linha : linhas) porPrograma = porPrograma || linha.find(':') != std::string::npos;
  if (porPrograma) {
    // Each program's digits are merged into one set, written once in order.
    bool presente[10] = {};
    for (const auto& linha : linhas) {
      const auto dois = linha.rfind(':');
      const std::string resto = dois == std::string::npos ? linha : linha.substr(dois + 1);
      for (char c : resto) {
        if (c >= '0' && c <= '9') presente[c - '0'] = true;
      }
    }
    std::string unica;
    for (int k = 0; k < 10; ++k) {
      if (presente[k]) unica += static_cast<char>('0' + k);
    }
    linhas = {unica};
    plat::writeFileAtomic(arquivo, plat::encodeLines(linhas, plat::TextEncoding::Cp1252));
  }

  bool escolhido[10] = {};
  for (const auto& linha : linhas) {
    for (char c : linha) {
      if (c >= '0' && c <= '9') escolhido[c - '0'] = true;
    }
  }
  aplicarEscolha(escolhido, 10);
  return true;
}

void ajustarAfinidadeComArquivo() { ajustarAfinidadeComArquivo(plat::programFolder()); }

void ajustarAfinidadeComArquivo(const std::filesystem::path& pasta) {
  if (ajustaAfinidadePeloArquivo(pasta)) return;
  auto processadores = plat::affinity::startProcessors();
  const int n = static_cast<int>(processadores.size());
  const int k = n - 1 - (n > 8 ? 1 : 0);
  if (k < 3) return;
  processadores.resize(static_cast<std::size_t>(k));
  (void)plat::affinity::setProcessProcessors(processadores);
}

void AjustaAfinidade(const std::string& programa) { AjustaAfinidade(programa, plat::programFolder()); }

void AjustaAfinidade(const std::string& programa, const std::filesystem::path& pasta) {
  std::vector<std::string> linhas;
  if (!lerLinhas(pasta / kArquivo, linhas)) return;
  const std::string prefixo = programa + ":";
  for (const auto& linha : linhas) {
    if (linha.compare(0, prefixo.size(), prefixo) != 0) continue;
    // A repeated digit names the same processor again; only 0-7 count here.
    bool escolhido[8] = {};
    for (std::size_t i = prefixo.size(); i < linha.size(); ++i) {
      const char c = linha[i];
      if (c >= '0' && c <= '7') escolhido[c - '0'] = true;
    }
    aplicarEscolha(escolhido, 8);
    return;
  }
}
