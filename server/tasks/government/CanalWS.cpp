/*
 * Keeps a list of text lines and moves it between memory and the channel's files. Splitting and
 * character conversion are left to the platform's line functions; the methods here join lines and
 * turn file failures into exceptions.
 */
#include "server/tasks/government/CanalWS.h"

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/ini/TextLines.h"

void TListaTextoWS::setText(std::string_view texto) { linhas_ = plat::splitLines(texto); }

std::string TListaTextoWS::getText() const {
  std::string texto;
  for (std::size_t i = 0; i < linhas_.size(); ++i) {
    // The separator goes before each line but the first, so "a", "b" gives "a\r\nb".
    if (i > 0) texto += "\r\n";
    texto += linhas_[i];
  }
  return texto;
}

void TListaTextoWS::saveToFile(const std::filesystem::path& arquivo) const {
  const std::string bytes = plat::encodeLines(linhas_, plat::TextEncoding::Cp1252);
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  if (saida) saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only here, so the stream is tested after the flush.
  if (saida) saida.flush();
  if (!saida) throw plat::Exception("Não foi possível gravar o arquivo \"" + arquivo.string() + "\".");
}

void TListaTextoWS::loadFromFile(const std::filesystem::path& arquivo) {
  const auto bytes = plat::readFileBytes(arquivo);
  if (!bytes) throw plat::Exception("Arquivo não encontrado: \"" + arquivo.string() + "\".");
  plat::TextEncoding lida = plat::TextEncoding::Cp1252;
  linhas_ = plat::decodeLines(*bytes, lida);
}
