#pragma once
// VERSAO.QD, the version record a desktop program keeps in its folder. Only
// its last 526 bytes count: the installed version is the Windows-1252 text
// from byte 6 of that block to its first zero byte (at the latest the
// block's end), as "2.82"; bytes 16-19 hold the data version, an unsigned
// 32-bit little-endian integer. A file shorter than 526 bytes has no whole
// block and reads as an empty version and data version 0.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct TArquivoVersaoQD {
  std::string versao;  // UTF-8
  uint32_t versaoDados = 0;
};

// Nothing when the file does not exist; throws plat::Exception when it exists
// but cannot be opened or read.
std::optional<TArquivoVersaoQD> lerArquivoVersaoQD(const std::filesystem::path& arquivo);
