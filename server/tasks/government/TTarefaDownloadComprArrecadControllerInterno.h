#pragma once
// File helpers the units of the payment-receipt task share: the task keeps
// its folders in Windows form (they go into parameter files and guide
// records) and reaches them through the process-wide path mapping.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace comprovantesArrecadacao {

// The local form of a Windows folder with a trailing '/', for the record
// engine; throws plat::Exception when no drive maps it.
std::string pastaLocal(const std::string& pastaWindows);
// Creates a Windows-form folder with its parents; false on failure.
bool criarPasta(const std::string& pastaWindows);
// The file `nome` in a local folder, found without regard to case.
std::filesystem::path arquivoNaPasta(const std::filesystem::path& pasta, const std::string& nome);
bool arquivoRegular(const std::filesystem::path& arquivo);
// Whether the regular file `nome` lies in the local folder (any letter case).
bool existeNaPasta(const std::filesystem::path& pasta, const std::string& nome);

// A helper's request: one JSON object of text members in the given order,
// written by TJson (which escapes the values), as Windows-1252 with its final
// CR LF.
std::string textoRequisicao(const std::vector<std::pair<const char*, std::string>>& membros);

// The helpers' waits: polls that give a helper time to create Controle.txt,
// the last poll, and the attempts of one request.
constexpr int kPollsInicio = 20;
constexpr int kPollsLimite = 150;
constexpr int kTentativas = 3;
// The whole text of a helper's file, each line followed by CR LF (a
// byte-order mark chooses UTF-8 or UTF-16, else Windows-1252).
std::string lerTexto(const std::filesystem::path& arquivo);

}  // namespace comprovantesArrecadacao
