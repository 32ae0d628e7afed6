#pragma once
// File helpers the units of the payment-receipt task share: the task keeps
// its folders in Windows form (they go into parameter files and guide
// records) and reaches them through the process-wide path mapping.

#include <filesystem>
#include <string>

namespace comprovantesArrecadacao {

// The local form of a Windows folder with a trailing '/', for the record
// engine; throws plat::Exception when no drive maps it.
std::string pastaLocal(const std::string& pastaWindows);
// Creates a Windows-form folder with its parents; false on failure.
bool criarPasta(const std::string& pastaWindows);
// The file `nome` in a local folder, found without regard to case.
std::filesystem::path arquivoNaPasta(const std::filesystem::path& pasta, const std::string& nome);
bool arquivoRegular(const std::filesystem::path& arquivo);
// The whole text of a helper's file, each line followed by CR LF (a
// byte-order mark chooses UTF-8 or UTF-16, else Windows-1252).
std::string lerTexto(const std::filesystem::path& arquivo);

}  // namespace comprovantesArrecadacao
