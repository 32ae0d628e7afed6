#pragma once
// The window's heartbeat for the monitor program: the current time as days
// since 30/12/1899 ("46372,5234567901", general format, up to 15 significant
// digits, decimal comma, CR LF) written into "UIExecucao_gravar.txt", which
// then replaces "UIExecucao_intermediario.txt" (the file the monitor reads).
// A window whose event loop is blocked stops writing it, so the file ages.

#include <filesystem>
#include <string>

#include "platform/base/DateTime.h"

// The line's text, without the line end.
std::string textoPulso(plat::TDateTime agora);

// Writes the pair in `pasta`. Throws plat::Exception when the first file
// cannot be written; a failed delete or rename is not reported.
void gravarPulsoJanela(const std::filesystem::path& pasta, plat::TDateTime agora);

// Deletes both files (absent files are no error).
void apagarPulsoJanela(const std::filesystem::path& pasta);
