#pragma once
// What the batches and the return parsers share besides their classes: the
// program's warning and error messages (the process's message service, or
// the log sink when there is none, as in tests) and the local path of a file
// name the desktop programs wrote.

#include <filesystem>
#include <string>

namespace apoio_ws {

// A warning line (inserirLogAviso).
void avisar(const std::string& texto);
// A debug line (inserirLogDebug).
void depurar(const std::string& texto);
// A user error message under `titulo` (inserirMsgErro, empty folder).
void erro(const std::string& texto, const std::string& titulo);
// The local path of a Windows-form or local name, found without regard to
// case.
std::filesystem::path local(const std::string& arquivo);
// The folder of a Windows-form or local file name as it was written, without
// its last separator; empty for a bare name.
std::string pastaDe(const std::string& arquivo);

}  // namespace apoio_ws
