/*
 * Runs one outside program per company, in list order, and records how each one ended. For each
 * company Executar sets the status, writes the parameter file with the history id, checks that the
 * executable exists and lets executarComRepeticao run it until it succeeds or is given up. The
 * helper program names come from conf.ini in the constructor and are used when a run raises, to
 * end leftover processes and close their windows before the next try. A company given up does not
 * stop the loop, but a missing executable or an escaped exception does.
 */
#include "server/tasks/maintenance/TTarefaDownNegativasController.h"

#include <filesystem>
#include <system_error>

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/maintenance/CodigoEmpresaTarefa.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLimiteFalhasLevantadas = 50;
// Runs that report failure repeat without a clean-up; a program that fails
// every time must not hold the schedule run for ever.
constexpr int kLimiteFalhasInformadas = 3;

// The test ignores case but the cut keeps the name as written: "Captura.Exe" gives "Captura", and
// a name without the ending comes back unchanged.
std::string semExtensaoExe(const std::string& nome) {
  const std::string maiusculo = plat::utf8::upper(nome);
  return maiusculo.ends_with(".EXE") ? nome.substr(0, nome.size() - 4) : nome;
}

}  // namespace

TTarefaDownNegativasController::TTarefaDownNegativasController() {
  const fs::path conf = getPastaProgramaServidor() / "conf.ini";
  std::error_code ec;
  // Without a conf.ini the name stays empty, which the other methods read as no capture program.
  // The error_code form keeps a failing lookup from raising in the constructor.
  if (fs::exists(conf, ec))
    programaCaptura = plat::trim(plat::IniFile(conf).readString("CERTIDOES", "ProgramaCaptura", ""));
  listaAplicativosAuxiliares.clear();
  listaAplicativosAuxiliares.insert("GEQW.EXE");
  if (!programaCaptura.empty()) listaAplicativosAuxiliares.insert(plat::utf8::upper(programaCaptura));
}

void TTarefaDownNegativasController::matarAplicativosAuxiliares() {
  for (const auto& nome : listaAplicativosAuxiliares) {
    // The guard sits inside the loop, so a failure on one name does not keep the remaining names
    // from being tried.
    try {
      matarProcessosPorNome(nome);
    } catch (const std::exception&) {
      // A process that went away meanwhile, or one we may not end.
    }
  }
}

void TTarefaDownNegativasController::fecharJanelasAuxiliares() {
  if (programaCaptura.empty()) {
    fecharJanelaPorTitulo("GEQW.EXE");
    fecharJanelaPorTitulo("GEQW.exe");
    return;
  }
  // The ending is taken off and put back in lower case, so "captura" and "captura.EXE" both look
  // for the title "captura.exe".
  const std::string captura = semExtensaoExe(programaCaptura) + ".exe";
  for (const std::string& titulo : {std::string("GEQW.EXE"), captura, std::string("GEQW.exe"), captura})
    fecharJanelaPorTitulo(titulo);
}

// The two kinds of failure are counted apart and neither count is reset by the other. The third
// reported failure returns false, and so does the 51st raised one, after its own clean-up.
bool TTarefaDownNegativasController::executarComRepeticao() {
  int falhasLevantadas = 0;
  int falhasInformadas = 0;
  for (;;) {
    try {
      if (executarSistema()) return true;
      if (++falhasInformadas >= kLimiteFalhasInformadas) return false;
    } catch (const std::exception&) {
      ++falhasLevantadas;
      matarAplicativosAuxiliares();
      fecharJanelasAuxiliares();
      if (falhasLevantadas > kLimiteFalhasLevantadas) return false;
    }
  }
}

void TTarefaDownNegativasController::Executar() {
  const auto& empresas = getListaCodigosEmpresas();
  for (std::size_t i = 0; i < empresas.size(); ++i) {
    if (!podeContinuarExecucao()) return;
    const int etapa = static_cast<int>(i) + 1;
    const int codigo = codigoEmpresaTarefa(empresas[i]);
    try {
      atualizarStatusTarefaEmpresa(codigo, tseEmExecucao);
      // The id is fetched after the status change and must be set before the parameter file is
      // written, which carries it.
      fIdHistoricoTarefa = getIdHistoricoTarefaEmpresa(codigo);
      DMMensagens->inserirLogInicioTarefa(getDescricao(), etapa);
      gravarArquivoParametros(empresas[i], fIdHistoricoTarefa);

      const std::string pasta = getPastaSistemas();
      const fs::path exe = caminhoLocalDesktop(getCaminhoExecutavel());
      std::error_code ec;
      if (exe.empty() || !fs::is_regular_file(exe, ec)) {
        postarErro("Não foi possível encontrar o sistema '" + siglaMaiuscula() +
                   "' no caminho indicado nas configurações.\nCaminho selecionado: '" + pasta + "'");
        // Left "running", the company would look alive for ever.
        atualizarStatusTarefaEmpresa(codigo, tseFinalizadaErro);
        return;
      }
      const bool sucesso = executarComRepeticao();
      // The return data is read after a given-up company too, before its final status is stored.
      lerRetornoTarefa();
      atualizarStatusTarefaEmpresa(codigo, sucesso ? tseFinalizadaSucesso : tseFinalizadaErro);
      DMMensagens->inserirLogFimTarefa(getDescricao(), etapa);
    } catch (const std::exception& e) {
      postarErro("Problemas na execução da etapa " + std::to_string(etapa) + " de " + std::to_string(empresas.size()) +
                 " referente a tarefa '" + std::to_string(getId()) + " - " + getDescricao() + ". O " +
                 siglaMaiuscula() + " foi forçado a finalizar.\nMensagem: \n" + e.what());
      // This runs outside the try, so an exception raised here leaves Executar.
      atualizarStatusTarefaEmpresa(codigo, tseFinalizadaErro);
      return;
    }
  }
}
