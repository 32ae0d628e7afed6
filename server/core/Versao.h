#pragma once
// The server's version, fixed when it is built, and the 4-byte version file
// the payroll desktop program reads.

#include <cstdint>
#include <filesystem>
#include <string>

// The server's version.
inline constexpr const char* VERSAO = "2.82";
// The oldest client program the server accepts.
inline constexpr const char* VERSAO_MIN_CLIENTE = "2.82";
// The system's name in the version history.
inline constexpr const char* NOMESISTEMA = "VORN";
// The server's revision.
inline constexpr const char* REVISAO = "3137";

// A version text with its dots removed, read as a decimal integer; 0 when
// that is not a number ("2.82" gives 282).
int32_t versaoComoInteiro(const std::string& versao);

// Writes VERSAO as a 32-bit little-endian integer at offset 0 of the file
// "VERSAO_VORN" in `pasta`, creating the file when missing and keeping any
// bytes after the first four. Failures are silent (false).
bool gravarArquivoVersao(const std::filesystem::path& pasta);
