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

  uint64_t mascara = 0;
  for (const auto& linha : linhas) {
    for (char c : linha) {
      if (c >= '0' && c <= '9') mascara |= uint64_t{1} << (c - '0');
    }
  }
  (void)plat::affinity::setProcessMask(mascara);  // an empty or impossible mask changes nothing
  return true;
}

void ajustarAfinidadeComArquivo() { ajustarAfinidadeComArquivo(plat::programFolder()); }

void ajustarAfinidadeComArquivo(const std::filesystem::path& pasta) {
  if (ajustaAfinidadePeloArquivo(pasta)) return;
  const int n = plat::affinity::processorCount();
  const int k = n - 1 - (n > 8 ? 1 : 0);
  if (k < 3) return;
  (void)plat::affinity::setProcessMask(k >= 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1);
}

void AjustaAfinidade(const std::string& programa) { AjustaAfinidade(programa, plat::programFolder()); }

void AjustaAfinidade(const std::string& programa, const std::filesystem::path& pasta) {
  std::vector<std::string> linhas;
  if (!lerLinhas(pasta / kArquivo, linhas)) return;
  const std::string prefixo = programa + ":";
  for (const auto& linha : linhas) {
    if (linha.compare(0, prefixo.size(), prefixo) != 0) continue;
    // A repeated digit names the same processor again; only 0-7 count here.
    uint64_t mascara = 0;
    for (std::size_t i = prefixo.size(); i < linha.size(); ++i) {
      const char c = linha[i];
      if (c >= '0' && c <= '7') mascara |= uint64_t{1} << (c - '0');
    }
    (void)plat::affinity::setProcessMask(mascara);
    return;
  }
}
