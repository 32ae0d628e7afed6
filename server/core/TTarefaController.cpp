/*
 * Gives a plain task controller its parameter file path in the server program's folder.
 */
#include "server/core/TTarefaController.h"

#include "server/persistence/TDMRecursosDB.h"

std::filesystem::path getPastaProgramaServidor() {
  // The data module's folder comes first; without a module the running executable's link is read,
  // and if that fails the current directory serves.
  if (DMRecursosDB != nullptr) return DMRecursosDB->getPastaExecutavel();
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

TTarefaController::TTarefaController() : arquivoParametros(getPastaProgramaServidor() / "parametrosTarefa.ini") {}

TTarefaController::~TTarefaController() = default;

void TTarefaController::validarCampos() {}
