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

// The window's heartbeat as the program writes it: a failure (no descriptor
// left, a full disk) is a warning in the log, once until a write succeeds
// again, and never ends the program: the monitor sees the file age and acts.
// `avisado` is the caller's memory of the warning given. True when written.
bool pulsarJanela(const std::filesystem::path& pasta, plat::TDateTime agora, bool& avisado);

// Deletes both files (absent files are no error).
void apagarPulsoJanela(const std::filesystem::path& pasta);
