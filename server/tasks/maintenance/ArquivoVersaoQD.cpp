/*
 * Loads the whole file into memory and cuts the version text and the data version out of its last
 * block.
 */
#include "server/tasks/maintenance/ArquivoVersaoQD.h"

#include <string_view>

#include "platform/base/Cp1252.h"
#include "platform/base/LittleEndian.h"
#include "platform/ini/TextLines.h"

std::optional<TArquivoVersaoQD> lerArquivoVersaoQD(const std::filesystem::path& arquivo) {
  constexpr std::size_t tamanhoBloco = 526;
  const auto bytes = plat::readFileBytes(arquivo);
  if (!bytes) return std::nullopt;
  TArquivoVersaoQD r;
  if (bytes->size() < tamanhoBloco) return r;
  const std::string_view bloco = std::string_view(*bytes).substr(bytes->size() - tamanhoBloco);
  std::string_view texto = bloco.substr(6);
  // With no zero byte find gives npos and substr keeps all 520 bytes that follow the first 6.
  texto = texto.substr(0, texto.find('\0'));
  r.versao = plat::cp1252::toUtf8(texto);
  r.versaoDados = plat::readLE<uint32_t>(reinterpret_cast<const unsigned char*>(bloco.data()) + 16);
  return r;
}
