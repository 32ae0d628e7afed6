/*
 * Starts the server program detached in a new session, first setting aside an output log that has
 * grown to its limit.
 */
#include "server/model/InicioDireruziVorn.h"

#include <string>
#include <system_error>

#include "platform/process/ProgramLauncher.h"

void iniciarDireruziVorn(const std::filesystem::path& executavel) {
  const auto pasta = executavel.parent_path();
  const auto saida = pasta / kArquivoSaidaDireruziVorn;
  std::error_code ec;
  // On error file_size returns the largest value, so a missing log would look oversized; ec is
  // tested after the call that sets it.
  if (std::filesystem::file_size(saida, ec) >= kLimiteSaidaDireruziVorn && !ec) {
    std::filesystem::rename(saida, pasta / (std::string(kArquivoSaidaDireruziVorn) + ".1"), ec);
  }
  plat::SpawnOptions opcoes;
  opcoes.argv = {executavel.string()};
  opcoes.workingDirectory = pasta;
  opcoes.newSession = true;
  opcoes.output = plat::ChildOutput::AppendToFile;
  opcoes.outputFile = saida;
  plat::ProgramLauncher::start(opcoes).detach();
}
