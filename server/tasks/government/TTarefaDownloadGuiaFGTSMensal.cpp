/*
 * Records, for the companies of one payroll group, whether the outside FGTS downloader may process
 * them, then posts the results of earlier runs and starts the downloader if no instance is
 * running. Executar drives the steps in that order, so the permissions are stored before the
 * downloader can start. Each permission joins the company's own option with the group default
 * through podeExecutar. A run that ends as a success says nothing about the downloads themselves.
 */
#include "server/tasks/government/TTarefaDownloadGuiaFGTSMensal.h"

#include <exception>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/core/tarefas/Processos.h"
#include "server/core/tarefas/TPersisteTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/AplicativoPortal.h"
#include "server/tasks/government/ConfGeralDPQW.h"
#include "server/tasks/government/TDMESocial.h"

namespace fs = std::filesystem;

int TTarefaDownloadGuiaFGTSMensal::getOpcaoGeralFgts(const fs::path& pastaGrupo) {
  return lerOpcaoConfGeral(pastaGrupo, 7);
}

bool TTarefaDownloadGuiaFGTSMensal::podeExecutar(int opcaoEmpresa, int opcaoGeral) {
  // "Não" asks that the company not be processed, whatever the general rule
  // of a value other than 0 would give.
  if (opcaoEmpresa == 2) return false;
  // With option 0, a group default of 1 allows the company and 0 refuses it; options such as 1 or
  // 5 allow it whatever the default is.
  if (opcaoEmpresa == 0) return opcaoGeral != 0;
  return true;
}

void TTarefaDownloadGuiaFGTSMensal::Executar() {
  try {
    atualizarStatusTarefaEmpresa(1, tseEmExecucao);
    DMMensagens->inserirLogInicioTarefa(getDescricao(), 1);
    // The inner catch reports a failed step as a failure of stage 1; the outer one takes a failure
    // of the opening status and log calls, or of that report itself.
    try {
      atualizarEmpresasProcessarFgts();
      processarListaRetornosFGTSDigital();
      DMMensagens->inserirLogAviso(
          "Comando para iniciar a tarefa enviado. A tarefa \u00e9 executada por um aplicativo externo, o mesmo "
          "come\u00e7ar\u00e1 em instantes...");
      const PerfilAplicativoPortal perfil = perfilGuiasFGTS();
      if (retornarPIDdoProcesso(perfil.executavel) == -1) executarAplicativoPortal(*this, perfil);
      atualizarStatusTarefaEmpresa(1, tseFinalizadaSucesso);
      DMMensagens->inserirLogFimTarefa(getDescricao(), 1);
    } catch (const std::exception& e) {
      postarFalhaEtapa1(e.what());
    }
  } catch (const std::exception& e) {
    postarErro(e.what());
  }
}

void TTarefaDownloadGuiaFGTSMensal::atualizarEmpresasProcessarFgts() {
  // The base comes from the client: only one plain folder name may become
  // part of a path.
  if (!plat::isPlainName(getBase())) throw plat::Exception("Grupo inv\u00e1lido: " + getBase());
  const fs::path pastaGrupo = caminhoLocalDesktop(getPastaSistemas() + "DPQW\\" + getBase() + "\\");
  // An empty path has to stop here: the "/" appended below would otherwise turn it into the root
  // folder.
  if (pastaGrupo.empty()) throw plat::Exception("Grupo inv\u00e1lido: " + getBase());
  TDMESocial dm;
  QWDataSource ds("DSEmpresas");
  ds.SetTabela(&dm.TBEmpresasDP);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pastaGrupo.string() + "/");
  ds.SetValidarCampos(false);
  ds.Open(true);
  ds.First();
  // The option is read as the byte the payroll program stored: values
  // without an option text (5, say) count as they are.
  for (; !ds.Eof(); ds.Next()) {
    const int codigo = static_cast<int>(ds.GV("Codigo").inteiro());
    const int opcao = opcaoArmazenada(ds, "GuiaFGTSDigitalAutomatica");
    // The group default is looked up only for option 0; otherwise the 0 passed has no effect,
    // since podeExecutar ignores it.
    gravarEmpresaProcessarFgts(codigo, podeExecutar(opcao, opcao == 0 ? getOpcaoGeralFgts(pastaGrupo) : 0));
  }
  ds.Close();
}

void TTarefaDownloadGuiaFGTSMensal::gravarEmpresaProcessarFgts(int codigoEmpresa, bool pode) {
  TPersisteTarefa().atualizarEmpresasProcessarFgtsDigital(codigoEmpresa, getBase(), pode);
}
