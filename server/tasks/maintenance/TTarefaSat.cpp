/*
 * Runs a program for each company in two passes, with a time limit checked before every company.
 * processarEmpresa does the steps of one company and is used by both passes; the list pointer
 * tells it which pass it is in. In the first pass a company whose program run raises is put on
 * that list, and reprocessarEmpresas goes through the list afterwards. Passing the limit raises an
 * exception that leaves both passes and ends in Executar, so waiting retries are dropped too.
 */
#include "server/tasks/maintenance/TTarefaSat.h"

#include <filesystem>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/maintenance/CodigoEmpresaTarefa.h"

namespace fs = std::filesystem;

TTarefaSat::TTarefaSat() : TTarefaSat(plat::Clock::system()) {}

TTarefaSat::TTarefaSat(plat::Clock& relogio) {
  setRelogio(relogio);
  // A task made on 20 March at 22:15 may start companies until 21 March 06:00; one made at 01:00
  // on 20 March has the same limit, 29 hours later.
  fHoraLimite = plat::dateOf(relogio.now()) + 1 + plat::encodeTime(6, 0, 0, 0);
}

// Both times are compared as milliseconds instead of as raw date values. Reaching the limit
// exactly already counts as exceeded.
bool TTarefaSat::horarioLimiteExcedido() { return plat::toMillis(getRelogio().now()) >= plat::toMillis(fHoraLimite); }

bool TTarefaSat::processarEmpresa(const std::string& empresa, int etapa, std::vector<std::string>* reprocessar) {
  if (horarioLimiteExcedido()) {
    postarErro("A tarefa'" + std::to_string(getId()) + " - " + getDescricao() +
               "' e o agendamento ao qual esta tarefa pertence foram cancelados por excederem o horário limite "
               "permitido para sua execução.");
    throw plat::Exception("Excedido o horário limite para execução da tarefa.");
  }
  if (!podeContinuarExecucao()) return false;
  const int codigo = codigoEmpresaTarefa(empresa);
  atualizarStatusTarefaEmpresa(codigo, tseEmExecucao);
  fIdHistoricoTarefa = getIdHistoricoTarefaEmpresa(codigo);
  DMMensagens->inserirLogInicioTarefa(getDescricao(), etapa);
  gravarArquivoParametros(empresa, fIdHistoricoTarefa);

  bool sucesso = false;
  // Returns whether the run came back without raising, not whether it succeeded; that answer is in
  // sucesso. A reported failure therefore still goes on to lerRetornoTarefa and the final status.
  const auto executar = [&] {
    try {
      sucesso = executarSistema();
      return true;
    } catch (const std::exception& e) {
      fecharJanela("EFQW.EXE");
      if (reprocessar != nullptr) reprocessar->push_back(empresa);
      // In the first pass this status is provisional, since the retry sets the company to running
      // again.
      atualizarStatusTarefaEmpresa(codigo, tseFinalizadaErro);
      postarErro(e.what());
      return false;
    }
  };
  if (reprocessar != nullptr) {
    try {
      const std::string pasta = getPastaSistemas();
      const fs::path exe = caminhoLocalDesktop(pasta + "EFQW\\SISTEMA\\EFQW.EXE");
      std::error_code ec;
      // A missing executable marks the company as failed but does not put it on the retry list,
      // because only the executar lambda adds to it.
      if (exe.empty() || !fs::is_regular_file(exe, ec))
        throw plat::Exception("Não foi possível encontrar o sistema 'EFQW' no caminho indicado nas configurações.\n"
                              "Caminho selecionado: '" +
                              pasta + "'");
      if (!executar()) return true;
      lerRetornoTarefa();
    } catch (const std::exception& e) {
      atualizarStatusTarefaEmpresa(codigo, tseFinalizadaErro);
      postarErro(e.what());
      return true;
    }
  } else {
    if (!executar()) return true;
    // Not guarded in this pass: an exception here reaches Executar and ends the remaining retries.
    lerRetornoTarefa();
  }
  atualizarStatusTarefaEmpresa(codigo, sucesso ? tseFinalizadaSucesso : tseFinalizadaErro);
  DMMensagens->inserirLogFimTarefa(getDescricao(), etapa);
  return true;
}

void TTarefaSat::reprocessarEmpresas(const std::vector<std::string>& empresas) {
  for (std::size_t j = 0; j < empresas.size(); ++j) {
    // Steps are numbered from 1 again, by position in the retry list.
    if (!processarEmpresa(empresas[j], static_cast<int>(j) + 1, nullptr)) return;
  }
}

void TTarefaSat::Executar() {
  const std::string tarefa = "A tarefa " + std::to_string(getId()) + " - " + getDescricao();
  try {
    inserirLog(tarefa + " foi iniciada.", 10002);
    std::vector<std::string> reprocessar;
    const auto& empresas = getListaCodigosEmpresas();
    for (std::size_t i = 0; i < empresas.size(); ++i) {
      // A stop request leaves only this loop; the retry pass is still entered and asks
      // podeContinuarExecucao for itself.
      if (!processarEmpresa(empresas[i], static_cast<int>(i) + 1, &reprocessar)) break;
    }
    reprocessarEmpresas(reprocessar);
    inserirLog(tarefa + " foi finalizada.", 10002);
  } catch (const std::exception& e) {
    try {
      postarErro(e.what());
    } catch (const std::exception&) {
      // The database itself failed: nothing is left to tell it to.
    }
  }
}
