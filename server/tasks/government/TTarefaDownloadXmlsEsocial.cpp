/*
 * Starts an outside program for pending eSocial XML download requests, which are folders below
 * each payroll work group. Executar first looks for a running copy, then asks
 * existeSolicitacaoDownloadEsocial for a request, and launches only when both answers allow it;
 * each outcome writes one warning to the log. A failure in this middle part is kept until the row
 * and the log have been ended, and posted after that.
 */
#include "server/tasks/government/TTarefaDownloadXmlsEsocial.h"

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/AplicativoPortal.h"

namespace fs = std::filesystem;

namespace {

// The names of the sub-folders of a folder, in the listing's order.
std::vector<std::string> subpastas(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.is_directory()) nomes.push_back(e.path().filename().string());
  return nomes;
}

bool ePasta(const fs::path& pasta) {
  std::error_code ec;
  // The error code makes a missing or unreadable folder count as no folder instead of raising.
  return !pasta.empty() && fs::is_directory(pasta, ec);
}

}  // namespace

bool TTarefaDownloadXmlsEsocial::existeSolicitacaoDownloadEsocial() {
  const std::string pastaFolha = getPastaSistemas() + "DPQW\\";
  if (!ePasta(caminhoLocalDesktop(pastaFolha))) return false;
  std::vector<std::string> nomes;
  for (const std::string& grupo : subpastas(caminhoLocalDesktop(pastaFolha))) {
    if (plat::sameText(grupo, "SISTEMA")) continue;
    const fs::path raiz = caminhoLocalDesktop(pastaFolha + plat::utf8::upper(grupo) + "\\DOWNLOADESOCIAL\\");
    if (!ePasta(raiz)) continue;
    // Upper case here lets the searches below match any spelling: "77_inicio" is kept as
    // "77_INICIO".
    for (const std::string& pedido : subpastas(raiz)) nomes.push_back(plat::utf8::upper(pedido));
  }
  for (const std::string& nome : nomes)
    if (nome.find("_INICIO") != std::string::npos) return true;
  for (const std::string& nome : nomes)
    if (nome.find("_INICIADO") != std::string::npos) return true;
  return false;
}

void TTarefaDownloadXmlsEsocial::Executar() {
  const std::string tarefa = std::to_string(getId()) + " - " + getDescricao();
  auto aviso = [](const std::string& texto) { DMMensagens->inserirLogAviso(texto); };
  try {
    atualizarStatusTarefaEmpresa(1, tseEmExecucao);
    DMMensagens->inserirLogInicioTarefa(getDescricao(), 1);
    std::string erro;
    bool falhou = false;
    try {
      const PerfilAplicativoPortal perfil = perfilXmlsESocial();
      // -1 means that no such process runs. Testing this before the requests keeps a second copy
      // from being started beside the first.
      if (retornarPIDdoProcesso(perfil.executavel) != -1) {
        aviso(tarefa + ". Processo j\u00e1 esta em execu\u00e7\u00e3o.");
      } else if (existeSolicitacaoDownloadEsocial()) {
        aviso("Comando para iniciar a tarefa enviado. A tarefa \u00e9 executada por um aplicativo externo, o mesmo "
              "come\u00e7ar\u00e1 em instantes...");
        executarAplicativoPortal(*this, perfil);
      } else {
        aviso(tarefa + ". Nenhuma empresa para ser processada.");
      }
    } catch (const std::exception& e) {
      falhou = true;
      erro = e.what();
    }
    // Reached after a failure too. The failure is posted only afterwards, since this call would
    // otherwise overwrite the status it leaves.
    atualizarStatusTarefaEmpresa(1, tseFinalizadaSucesso);
    DMMensagens->inserirLogFimTarefa(getDescricao(), 1);
    if (falhou) {
      postarFalhaEtapa1(erro);
    }
  } catch (const std::exception& e) {
    postarErro(e.what());
  }
}
