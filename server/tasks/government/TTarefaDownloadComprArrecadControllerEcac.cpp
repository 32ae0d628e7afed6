// The receipt task's side of the e-CAC receipt helper (portal mode).
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/util/Formata.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

namespace fs = std::filesystem;
using namespace comprovantesArrecadacao;

namespace {

constexpr int kPausaTentativa = 10;  // seconds before each attempt

}  // namespace

// The parameter file is written once and serves each attempt. The pause comes before the first
// attempt too, so the helper starts 10 seconds after the file is written at the earliest. An
// attempt that returns false is repeated until kTentativas (3) is used up.
bool TTarefaDownloadComprArrecadController::baixarComprovantesEcac() {
  gravarParametrosEcac();
  for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
    aguardarSegundos(kPausaTentativa);
    if (iniciarDownloadEcac()) break;
  }
  // What the helper left is judged by the result-file check and the reading
  // of the receipts.
  return true;
}

void TTarefaDownloadComprArrecadController::gravarParametrosEcac() {
  const std::vector<std::pair<const char*, std::string>> membros = {
      {"directory_process", PastaProcessamento},
      {"downloads_path", PastaPDF},
      {"initial_url", configuracaoAuxiliar("PaginaPagamentosEcac")},
      {"inscricao_empresa", CnpjEmpresa},
      {"inscricao_certificado", CnpjCertificado},
      {"data_ini_pesquisa", FormData(DataIni)},
      {"data_fim_pesquisa", FormData(DataFim)},
  };
  // The file is reached through the local form of the folder, while the folder values inside it
  // keep the Windows form the task holds.
  plat::writeFileAtomic(caminhoLocalDesktop(PastaProcessamento) / "parameters.json", textoRequisicao(membros));
}

bool TTarefaDownloadComprArrecadController::iniciarDownloadEcac() {
  iniciarAuxiliar("AuxiliarEcac", PastaProcessamento, {});
  return aguardarRetornoEcac();
}

// Polls once a second. A missing Controle.txt counts as the end only from poll 21 on, because
// before that the helper may not have created it yet. Erro.txt ends the wait as a failure, and a
// Controle.txt still there at poll 151 gives up with false, which leads to another attempt.
bool TTarefaDownloadComprArrecadController::aguardarRetornoEcac() {
  const fs::path pasta = caminhoLocalDesktop(PastaProcessamento);
  for (int n = 1;; ++n) {
    getRelogio().sleep(std::chrono::milliseconds(1000));
    if (!existeNaPasta(pasta, "Controle.txt") && n > kPollsInicio) return true;
    if (existeNaPasta(pasta, "Erro.txt")) return false;
    if (n > kPollsLimite) {
      gravarTesteEcac("Controle > 150");
      return false;
    }
  }
}
