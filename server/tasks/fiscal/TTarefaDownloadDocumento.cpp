/*
 * Supplies the company-specific parts of an auxiliary program run: the company's municipality code
 * and the command line, while the base class runs the loop over the companies. Executar wraps that
 * loop and afterwards removes a marker file from the work group's folder.
 */
#include "server/tasks/fiscal/TTarefaDownloadDocumento.h"

#include <algorithm>
#include <system_error>

#include "platform/base/Strings.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/tasks/fiscal/LinhaComandoAuxiliar.h"

namespace fs = std::filesystem;

TTarefaDownloadDocumento::TTarefaDownloadDocumento(std::string Aplicacao)
    : TTarefaControlerAplicacaoAuxiliar(std::move(Aplicacao)) {
  setTempoMinutosLimite(10);
}

TTarefaDownloadDocumento::~TTarefaDownloadDocumento() = default;

fs::path TTarefaDownloadDocumento::getPastaPrograma() const {
  return PastaPrograma ? *PastaPrograma : getPastaProgramaServidor();
}

void TTarefaDownloadDocumento::Executar() {
  // Cleared first, so that an empty folder after the base run means that this run set none, and no
  // folder of an earlier run is touched.
  setDiretorioPrincipalDaTarefa({});
  TTarefaControlerAplicacaoAuxiliar::Executar();
  if (getExecucaoInterrompida() || getDiretorioPrincipalDaTarefa().empty()) return;
  // The consumer's marker of the days it still has to fetch: done for this run.
  const fs::path marcador = caminhoLocalDesktop(getDiretorioPrincipalDaTarefa() + "DIAS_RETROATIVOS.QD");
  std::error_code erro;
  // With the error code overload a marker that is not there raises no exception.
  if (!marcador.empty()) fs::remove(marcador, erro);
}

bool TTarefaDownloadDocumento::carregarDadosEmpresa(int codigo) {
  // Cleared before loading, so a failed load does not leave the previous company's code behind.
  CodigoIbgeEmpresa.clear();
  return TTarefaControlerAplicacaoAuxiliar::carregarDadosEmpresa(codigo);
}

void TTarefaDownloadDocumento::lerRegistroEmpresa(QWDataSource& ds) {
  CodigoIbgeEmpresa = plat::trim(ds.GT("CodigoIBGE"));
  std::erase(CodigoIbgeEmpresa, '-');
}

std::string TTarefaDownloadDocumento::getParametrosAplicacao(int) {
  const fs::path local = getPastaPrograma() / (getAplicacao() + ".exe");
  const std::string programa = caminhoAplicacaoAuxiliar(getPastaPrograma(), getAplicacao());
  std::error_code erro;
  // The check needs the local path, while the message and the command line use the Windows form of
  // the same program.
  if (!fs::is_regular_file(local, erro)) {
    inserirMensagemRetorno("Execut\u00e1vel auxiliar n\u00e3o encontrado: " + programa, false);
    return {};
  }
  return entreAspasWindows(programa) + " --cert-pfx " +
         entreAspasWindows(getPastaSistemas() + "DADOSGERAIS\\Certificados\\" + getInscricaoEmpresa() + ".pfx") +
         " --senha-cert " + entreAspasWindows(vg.SenhaCertificado) + " --pasta-download " +
         entreAspasWindows(getDiretorioTrabalho() + "\\Nfse\\Arquivos_Importar");
}
