/*
 * Runs one cycle of the continuous schedule: first the certificate scan, then the tasks one at a
 * time, and last the cycle number is handed back to the send control, after success and failure
 * alike. The send control can narrow the cycle to one task and company, and its stop request is
 * looked at before and after a task runs. The scan fills a table that is open only while it lasts,
 * and the status writer reaches it through a member pointer. A standard exception raised while
 * that table is built or filled is logged inside the scan, so the tasks still run.
 */
#include "server/core/agenda/TExecucaoAgendamentoContinuo.h"

#include <cmath>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/certs/CertStore.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PathMapper.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Miscelan.h"
#include "server/core/TBCertificados.h"
#include "server/core/TCertificadosServidor.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TThreadExecucao.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/FuncoesGerais.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/TPersisteSistema.h"

namespace fs = std::filesystem;

namespace {

// Task kinds as returned by getTipoTarefa(). The first two obey the night rule; the last two run
// without start and end lines in the log. The log and message calls below use some of the same
// numbers as types of their own, so the two sets must not be mixed.
constexpr int kEnvioEsocial = 10007;
constexpr int kEnvioReinf = 10008;
constexpr int kDownloadNfe = 10009;
constexpr int kDownloadCte = 10021;

// The break goes between items only, so an empty item shows as a blank line: "a", "", "b" gives
// "a\r\n\r\nb". An empty list gives an empty text.
std::string juntarLinhas(const std::vector<std::string>& linhas) {
  std::string texto;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) texto += "\r\n";
    texto += linhas[i];
  }
  return texto;
}

// The table is rebuilt empty at every scan: its data, memo, deleted-list and
// index files go first.
void apagarArquivosTabela(const fs::path& pasta, const std::string& arquivo) {
  // A folder that cannot be opened sets ec and ends the loop before its first pass, so a missing
  // folder counts as having nothing to delete.
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string extensao = plat::utf8::upper(p.extension().string());
    // The extension must begin with ".Q" and have at least one more character, so ".qdt" matches
    // while ".q" does not. Other files of the folder stay untouched.
    if (plat::sameText(p.stem().string(), arquivo) && extensao.size() >= 3 && extensao.compare(0, 2, ".Q") == 0 &&
        !it->is_directory(ec)) {
      fs::remove(p, ec);
      // Stops the scan here, since a file left behind would bring old rows or index entries into
      // the new table.
      if (ec) throw plat::Exception("N\u00e3o foi poss\u00edvel excluir o arquivo '" + p.string() + "'.");
    }
  }
}

}  // namespace

// The schedule, clock and send control are kept by reference and must outlive this object; only
// the program folder is held by value.
TExecucaoAgendamentoContinuo::TExecucaoAgendamentoContinuo(TAgendamentoContinuo& agenda_, plat::Clock& relogio_,
                                                           TDMAgendamento& dm_, int64_t ciclo, fs::path pastaPrograma_)
    : agenda(agenda_), relogio(relogio_), dm(dm_), fCiclo(ciclo), pastaPrograma(std::move(pastaPrograma_)) {}

TExecucaoAgendamentoContinuo::~TExecucaoAgendamentoContinuo() = default;

void TExecucaoAgendamentoContinuo::executar() {
  // Set before the interruption is logged, so the send control still hears of it if that log line
  // fails. A cycle that runs to its end or is cancelled leaves it false.
  bool preempcao = false;
  try {
    verificarCertificados();
    inserirLogAgenda("In\u00edcio do processamento dos agendamentos cont\u00ednuos.", 10006, relogio);

    auto& tarefas = agenda.getTarefas();
    // The tasks to run are the half-open range from primeira to ultima. With five tasks and the
    // wanted one at index 2 it becomes 2 to 3, a single pass. If the wanted id is not in the list,
    // the whole list runs with company 0.
    int primeira = 0;
    int ultima = tarefas.count();
    int empresa = 0;
    const TArquivosLog base = dm.getBaseParaEnvio();
    if (base.idTarefa != 0) {
      for (int i = 0; i < tarefas.count(); ++i) {
        if (tarefas.get(i)->getId() == base.idTarefa) {
          primeira = i;
          ultima = i + 1;
          empresa = base.CodigoEmpresa;
          break;
        }
      }
    }
    // base is a local copy, so the request can be cleared before the tasks start.
    dm.limparBaseParaEnvio();

    for (int i = primeira; i < ultima; ++i) {
      auto* tarefa = dynamic_cast<TTarefaController*>(tarefas.get(i));
      if (!tarefa) continue;  // a plain task read from JSON cannot run
      const int tipo = tarefa->getTipoTarefa();
      if (tipo == kEnvioEsocial || tipo == kEnvioReinf) {
        // The window goes from 01:00 to 06:59 and skips only this task, not the cycle. The hour is
        // read again for each sending task, so one reached after 07:00 in the same cycle does run.
        // conf.ini is opened only inside the window.
        const int hora = plat::decode(relogio.now()).hour;
        if (hora >= 1 && hora <= 6 && diminuirProcessosNoturnos()) continue;
      }
      // Catches a request that came up during the certificate scan or since the last check, before
      // another task takes up time.
      if (dm.getSolicitarInterrupcaoEnvioWS()) {
        preempcao = true;
        inserirLogAgenda(
            "Interrup\u00e7\u00e3o: hor\u00e1rio do pr\u00f3ximo envio eSocial/Reinf; n\u00e3o iniciando a "
            "pr\u00f3xima tarefa do ciclo atual.",
            10002, relogio);
        break;
      }
      const bool comLog = tipo != kDownloadNfe && tipo != kDownloadCte;
      const std::string texto = "A tarefa " + std::to_string(tarefa->getId()) + " - " + tarefa->getDescricao();
      if (comLog) inserirLogAgenda(texto + " foi iniciada.", 10003, relogio);
      // The task needs its clock, ids and company before Executar(). The history id given here is
      // the one that the continue check and the cancelling of pending tasks use, so all three act
      // on the same run.
      tarefa->setRelogio(relogio);
      tarefa->setIdHistoricoAgendamento(agenda.getIdAgendamentoTemporario());
      tarefa->setIdAgendamento(agenda.getId());
      tarefa->setEmpresaEnviar(empresa);
      tarefa->Executar();
      if (comLog) inserirLogAgenda(texto + " foi finalizada.", 10004, relogio);
      if (dm.getSolicitarInterrupcaoEnvioWS()) {
        preempcao = true;
        inserirLogAgenda(
            "Interrup\u00e7\u00e3o: hor\u00e1rio do pr\u00f3ximo envio eSocial/Reinf ap\u00f3s a tarefa atual.", 10002,
            relogio);
        break;
      }
      // A cancelled run leaves the loop without marking a preemption; the closing log line is
      // still written.
      if (!podeContinuarExecucaoAgenda(agenda)) break;
    }
    inserirLogAgenda("Final do processamento dos agendamentos cont\u00ednuos.", 10007, relogio);
  } catch (const std::exception& e) {
    try {
      inserirLogAgenda(std::string("Agendamento cont\u00ednuo finalizado com erro.\nMensagem: '") + e.what() + "'.",
                       10001, relogio);
    } catch (...) {
      // The log itself failed: the pending tasks are still cancelled below.
    }
    try {
      cancelarTarefasPendentes();
    } catch (...) {
      // Tasks left pending are cancelled as interrupted at the next start.
    }
  } catch (...) {
    // An exception outside std::exception carries no text to log, so only the cancelling is done.
    try {
      cancelarTarefasPendentes();
    } catch (...) {
      // Tasks left pending are cancelled as interrupted at the next start.
    }
  }
  try {
    // Reached on every path, because the handlers above swallow what they catch. fCiclo tells the
    // control which cycle is ending.
    dm.setFinalEnviosWS(preempcao, fCiclo);
  } catch (...) {
    // The run is over either way: nothing here could act on the failure.
  }
}

std::string TExecucaoAgendamentoContinuo::extrairInscricao(const std::string& nome) {
  // Only the first colon counts: "NOME:123" gives "123", "A:B:C" gives "B:C", and a name ending in
  // its only colon gives an empty text.
  const auto dois = nome.find(':');
  return dois == std::string::npos ? nome : nome.substr(dois + 1);
}

bool TExecucaoAgendamentoContinuo::diminuirProcessosNoturnos() const {
  const plat::IniFile conf(pastaPrograma / "conf.ini");
  // A missing key counts as "nao". The section and key must keep this exact spelling, or settings
  // already on disk stop being found.
  return plat::utf8::upper(conf.readString("VORN", "DiminuirProcessosNuturnos", "nao")) == "SIM";
}

void TExecucaoAgendamentoContinuo::cancelarTarefasPendentes() {
  TPersisteHistoricoAgendamento historico;
  historico.cancelarTarefasPendentes(agenda.getIdAgendamentoTemporario());
}

plat::CertStore TExecucaoAgendamentoContinuo::lojaCertificados() const {
  return plat::CertStore::ofProgram(pastaPrograma);
}

std::string TExecucaoAgendamentoContinuo::pastaDadosGerais() const {
  const std::string principal = VARIAVEISGLOBAIS::DiretorioPrincipal;
  // The first source is joined to the folder name as it comes, so it has to end with a separator;
  // the one from the settings gets a backslash when it lacks one.
  std::string sistemas = principal.empty() ? std::string() : subirNivelDiretorio(principal, 2);
  if (sistemas.empty()) {
    sistemas = TPersisteSistema().getPastaSistemas();
    if (!sistemas.empty() && sistemas.back() != '\\' && sistemas.back() != '/') sistemas += '\\';
  }
  if (sistemas.empty()) throw plat::Exception("A pasta dos sistemas n\u00e3o est\u00e1 definida.");
  const std::string dados = sistemas + "DADOSGERAIS";
  // A path that starts with '/' is already local and skips the mapper: "/srv/sis/" leads to
  // "/srv/sis/DADOSGERAIS/".
  std::string local = dados.front() == '/' ? dados : plat::PathMapper::global().toLocal(dados).string();
  if (local.back() != '/') local += '/';
  return local;
}

void TExecucaoAgendamentoContinuo::gravarStatusCertificado(const std::string& inscricao, int status) {
  // Outside a scan the pointer is null and the call does nothing.
  if (!qwdsCertificados || !validarCpfCnpj(inscricao)) return;
  QWDataSource& ds = *qwdsCertificados;
  // There is one row for each registration: a second certificate with the same number edits the
  // row of the first, so the last one listed sets the status.
  if (ds.BuscaKeyBD("Inscricao", inscricao, true, true)) {
    ds.Edit();
  } else {
    ds.Insert();
    ds.SV("Inscricao", inscricao);
  }
  ds.SV("Status", QWVariant(status));
  ds.Post();
}

void TExecucaoAgendamentoContinuo::verificarCertificados() {
  const plat::TDateTime hoje = plat::dateOf(relogio.now());
  // Calendar days are compared, not elapsed hours: after a scan at 23:50 another may run at 00:10.
  if (dm.getUltimaDataCertificados() == hoje) return;
  // Set first: a scan that fails is not repeated the same day.
  dm.setUltimaDataCertificados(hoje);

  QWTable tabela("TBCertificados", "DM");
  QWDataSource ds("qwdsCertificados", "DM");
  try {
    definirTBCertificados(tabela);
    const std::string pasta = pastaDadosGerais();
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta);
    apagarArquivosTabela(pasta, tabela.getArquivo());
    ds.Open(false);
    // Set only once Open has succeeded, so gravarStatusCertificado cannot write to a table that is
    // not open.
    qwdsCertificados = &ds;

    const plat::CertStore loja = lojaCertificados();
    const fs::path exportacao = fs::path(pasta) / "Certificados";
    std::error_code ec;
    fs::remove_all(exportacao, ec);
    fs::create_directories(exportacao, ec);
    if (ec) throw plat::Exception("N\u00e3o foi poss\u00edvel criar a pasta '" + exportacao.string() + "'.");

    const bool exportar = TCertificadosServidor::exportacaoPermitida();
    std::vector<std::string> vencidos;
    std::vector<std::string> vencendo;
    for (const auto& certificado : loja.list()) {
      const plat::TDateTime agora = relogio.now();
      std::string nome = TCertificadosServidor::nomeCertificado(certificado.commonName, certificado.friendlyName);
      if (nome.empty()) nome = certificado.commonName;
      const std::string inscricao = extrairInscricao(nome);
      const auto situacao = TCertificadosServidor::situacao(certificado.validTo, agora);
      // An expired certificate is listed but not exported. One that is about to expire is both
      // exported and listed, since it can still be used.
      if (situacao == TCertificadosServidor::vencido) {
        vencidos.push_back(nome);
      } else {
        // A registration names one file of the export folder and nothing else.
        if (exportar && plat::isWindowsFileName(inscricao)) {
          loja.exportPkcs12(certificado, exportacao / (inscricao + ".pfx"), vg.SenhaCertificado);
        } else if (exportar) {
          plat::ui::log(plat::ui::LogLevel::Warning,
                        "Certificado '" + nome + "' n\u00e3o exportado: nome de arquivo inv\u00e1lido.");
        }
        if (situacao == TCertificadosServidor::vencendo)
          vencendo.push_back(nome + " | " + "V\u00e1lido at\u00e9 " + plat::dateTimeToStr(certificado.validTo));
      }
      gravarStatusCertificado(inscricao, situacao);
    }

    if (!vencidos.empty()) {
      // The heading goes in only after the emptiness test, otherwise the list would never count as
      // empty. The expired list is logged before the expiring one is joined to it, so the log gets
      // two separate entries.
      vencidos.insert(vencidos.begin(), "Certificados vencidos:");
      inserirLogAgenda(juntarLinhas(vencidos), 10002, relogio);
    }
    if (!vencendo.empty()) {
      if (!vencidos.empty()) {
        vencidos.emplace_back();
        vencidos.emplace_back();
      }
      vencendo.insert(vencendo.begin(), "Certificados vencendo em menos de 30 dias:");
      // From here vencidos is the body of the single user message. One expired and one expiring
      // certificate give six lines: heading, name, two blanks, heading, name. With expiring ones
      // only, it holds just their part and the message still goes out.
      vencidos.insert(vencidos.end(), vencendo.begin(), vencendo.end());
      inserirLogAgenda(juntarLinhas(vencendo), 10002, relogio);
    }
    if (!vencidos.empty()) {
      inserirMensagemAgenda("Certificados Digitais Vencidos/Vencendo", juntarLinhas(vencidos), 10007, "DPQW", relogio);
    }
  } catch (const std::exception& e) {
    try {
      inserirLogAgenda(std::string("Erro listando certificados vencidos:") + e.what(), 10001, relogio);
    } catch (...) {
      // The log itself failed: there is nowhere left to tell it.
    }
  }
  // ds is local to this method, so the member must not keep pointing to it after the return.
  qwdsCertificados = nullptr;
  try {
    // A row whose Post failed is still in edit or insert state and is dropped before the table is
    // closed.
    if (ds.estado() == qwEdit || ds.estado() == qwInsert) ds.Cancel();
    if (ds.estado() != qwInactive) ds.Close();
  } catch (...) {
    // Closed best effort: the data source goes with the run.
  }
}

void executarAgendamentoContinuo(TAgendamentoContinuo& agenda, plat::Clock& relogio, int64_t ciclo) {
  // Without the send control there is no cycle to close either, so returning is enough.
  if (!DMAgendamento) return;
  TExecucaoAgendamentoContinuo(agenda, relogio, *DMAgendamento, ciclo, getPastaProgramaServidor()).executar();
}
