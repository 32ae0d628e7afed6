#pragma once
// Pieces of the command lines that the document tasks hand to the
// auxiliary Windows programs (the NFS-e consumer, the document converters).
#include <filesystem>
#include <string>

// The program `aplicacao` + ".exe" in `pastaPrograma` (a local folder), in
// Windows form through the process-wide path mapper; a folder under no
// mapped drive keeps its path with its separators turned, which maps back
// to the same file when the program is started.
std::string caminhoAplicacaoAuxiliar(const std::filesystem::path& pastaPrograma, const std::string& aplicacao);

// The value in double quotes as the Windows runtime reads it back
// (plat::ProgramLauncher::splitWindowsCommandLine): a value without '"' and
// without a trailing backslash is only enclosed; a '"' inside, or
// backslashes before it or at the end, are escaped so that the value stays
// one word and arrives unchanged.
std::string entreAspasWindows(const std::string& valor);
