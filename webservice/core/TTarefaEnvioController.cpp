#include "webservice/core/TTarefaEnvioController.h"

#include "platform/base/Exception.h"
#include "platform/db/Result.h"
#include "platform/paths/PlainName.h"
#include "server/persistence/TDataAccessObject.h"

TTarefaEnvioController::TTarefaEnvioController() = default;

TTarefaEnvioController::~TTarefaEnvioController() = default;

void TTarefaEnvioController::setInicializacao(int, int, int) {}

std::string TTarefaEnvioController::getBaseTarefa() {
  auto consulta = getNewQueryWithConnectionParameters();
  const auto fechar = consulta->fecharAoSair();
  const auto& r = consulta->open("SELECT base FROM tb_tarefas WHERE id_tarefa = $1", {fIdTarefa});
  // A command for a task that does not exist is the server's mistake, not
  // an empty work group: it must come back as a failure.
  if (r.empty()) throw plat::Exception("ID da tarefa n\u00e3o encontrado:" + std::to_string(fIdTarefa));
  if (r.size() != 1 || r[0]["base"].isNull()) return {};
  std::string base = r[0]["base"].asString();
  // The base reaches folder paths: only one plain folder name may.
  return plat::isPlainName(base) ? base : std::string();
}
