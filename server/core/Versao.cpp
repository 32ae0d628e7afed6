/*
 * Turns the version text into a number and stores it in the file the desktop program reads.
 */
#include "server/core/Versao.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/Strings.h"

int32_t versaoComoInteiro(const std::string& versao) {
  std::string digitos;
  for (char c : versao)
    if (c != '.') digitos += c;
  // Signs, letters or an empty text are left to strToIntDef, with 0 as the fallback.
  return plat::strToIntDef(digitos, 0);
}

bool gravarArquivoVersao(const std::filesystem::path& pasta) {
  const auto arquivo = pasta / "VERSAO_VORN";
  // Opened without truncation: bytes after the first four stay.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const uint32_t v = static_cast<uint32_t>(versaoComoInteiro(VERSAO));
  // Shifting fixes the byte order whatever the machine: 282 is 0x011A, written as 1A 01 00 00.
  const unsigned char bytes[4] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
                                  static_cast<unsigned char>((v >> 16) & 0xFF),
                                  static_cast<unsigned char>((v >> 24) & 0xFF)};
  // A partial write counts as failure.
  const bool ok = ::pwrite(fd, bytes, 4, 0) == 4;
  ::close(fd);
  return ok;
}
