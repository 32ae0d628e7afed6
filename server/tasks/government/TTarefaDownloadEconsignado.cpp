/*
 * Fetches the eConsignado data of each company by running a portal helper once per company and
 * judging the CSV it leaves. Control goes from Executar through the date and program checks to the
 * groups, the folders below DPQW, and in each group to the company folders 1 to 999. For one
 * company the registry record, the options, the certificate and an earlier CSV decide whether the
 * helper runs at all. The last line of the CSV is the only memory between runs: a company whose
 * line holds SUCESSO is skipped next time. HoraLimite is tested between companies, so a started
 * company is finished first.
 */
#include "server/tasks/government/TTarefaDownloadEconsignado.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/AplicativoPortal.h"
#include "server/tasks/government/ConfGeralDPQW.h"
#include "server/tasks/government/TDMDownloadPagGuias.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

namespace fs = std::filesystem;
using namespace comprovantesArrecadacao;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCompetencia022026 = "022026";
constexpr int kUltimaEmpresa = 999;

// The last line of a helper's CSV (Windows-1252); none for an empty file.
std::optional<std::string> ultimaLinha(const fs::path& csv) {
  // A missing or unreadable CSV yields no value, which the callers treat like a CSV without
  // SUCESSO, so the company counts as not yet processed.
  const auto bytes = plat::readFileBytes(csv);
  if (!bytes) return std::nullopt;
  plat::TextEncoding codificacao{};
  auto linhas = plat::decodeLines(*bytes, codificacao);
  if (linhas.empty()) return std::nullopt;
  // The vector is local and ends here, so its last line can be moved out.
  return std::move(linhas.back());
}

bool contem(const std::optional<std::string>& linha, const char* texto) {
  return linha && linha->find(texto) != std::string::npos;
}

// The first 8 characters of an inscription (not bytes: a text may hold
// accents) followed by "_" + the competence, the CSV's name.
std::string nomeCsv(const std::string& inscricao, const std::string& competencia) {
  // "12345678000199" and "032026" give "12345678_032026.csv". For a CNPJ these 8 digits are its
  // root, so establishments of one business share the name within a group's folder.
  return plat::utf8::substr(inscricao, 0, 8) + "_" + competencia + ".csv";
}

std::string configuracao(const char* chave, const char* padrao) {
  return plat::IniFile(getPastaProgramaServidor() / "conf.ini").readString("APLICACOES_AUXILIARES", chave, padrao);
}

void aviso(const std::string& texto) { DMMensagens->inserirLogAviso(texto); }

}  // namespace

// The clock has to be set first, since the limit is computed from it. The limit is 06:00 of the
// day after construction: an object made on 15 March at 22:00 stops on the 16th at 06:00, and one
// made on the 15th at 02:00 has the same limit.
TTarefaDownloadEconsignado::TTarefaDownloadEconsignado(plat::Clock* relogio) {
  if (relogio != nullptr) setRelogio(*relogio);
  HoraLimite = plat::dateOf(getRelogio().now()) + 1 + plat::encodeTime(6, 0, 0, 0);
}

TTarefaDownloadEconsignado::~TTarefaDownloadEconsignado() = default;

// Created at first use and then kept, so all companies of a run go through the same table objects.
// The reference stays valid as long as the task exists.
TDMESocial& TTarefaDownloadEconsignado::dmESocial() {
  if (!dmESocial_) dmESocial_ = std::make_unique<TDMESocial>();
  return *dmESocial_;
}

TDMDownloadPagGuias& TTarefaDownloadEconsignado::dmGuias() {
  if (!dmGuias_) dmGuias_ = std::make_unique<TDMDownloadPagGuias>();
  return *dmGuias_;
}

std::string TTarefaDownloadEconsignado::pastaDPQW() { return getPastaSistemas() + "DPQW\\"; }

// ---- run

void TTarefaDownloadEconsignado::Executar() {
  // The opening quote is closed by the text added at each log call.
  const std::string tarefa = "A tarefa '" + std::to_string(getId()) + " - " + getDescricao();
  try {
    try {
      fIdHistoricoTarefa = getIdHistoricoTarefa();
      inserirLog(tarefa + "' foi iniciada.", 10003);
      atualizarStatusTarefa(tseEmExecucao);
      processarDownloadEconsignado();
      atualizarStatusTarefa(tseFinalizadaSucesso);
      inserirLog(tarefa + "' foi finalizada.", 10004);
    } catch (const std::exception& e) {
      // The status is set after the message, so a failed run carries its reason. Both calls can
      // throw themselves, for instance when the message store cannot be reached, and the outer
      // handler is there for that.
      DMMensagens->inserirMsgErro("Erro na tarefa:" + getDescricao() + "::" + e.what(), getDescricao());
      atualizarStatusTarefa(tseFinalizadaErro);
    }
  } catch (const std::exception& e) {
    postarErro(e.what());
  }
}

void TTarefaDownloadEconsignado::processarDownloadEconsignado() {
  const std::string dpqw = pastaDPQW();
  const fs::path local = caminhoLocalDesktop(dpqw);
  std::error_code ec;
  if (local.empty() || !fs::is_directory(local, ec)) {
    DMMensagens->inserirMsgInformacao("Pasta 'DPQW' n\u00e3o foi localizada no caminho " + getPastaSistemas() + ".",
                                      getDescricao());
    return;
  }
  // Runs before the date check, so the clean-up also happens on days when the task then stops.
  limparCompetencia022026();
  BuscarCompetencia022026 = false;
  // On 10 March the task stops here. On 10 February 2026 the current competence is "022026", so it
  // goes on with that fixed month. From the 21st on this branch is skipped and the following month
  // is fetched: 25 February gives "032026".
  if (!passouDoDia20()) {
    if (getCompetenciaAtual() != kCompetencia022026) {
      aviso("Acesso ao site 'eConsignado' \u00e9 executado apenas ap\u00f3s o dia 20 do m\u00eas corrente e busca "
            "pela compet\u00eancia do m\u00eas seguinte.");
      return;
    }
    BuscarCompetencia022026 = true;
  }
  // An empty setting names the folder itself, which is no helper.
  const PerfilAplicativoPortal perfil = perfilEConsignado(*this, {});
  // Checked once before any group is opened. The profile here has no work folder because only the
  // program's name and place matter; each company builds its own later.
  if (!aplicativoPortalExiste(perfil)) {
    DMMensagens->inserirMsgInformacao(
        "Exe '" + perfil.executavel + "' n\u00e3o foi localizada no caminho " + dpqw + "SISTEMA\\.", getDescricao());
    return;
  }
  processarGruposEconsignado();
}

std::vector<std::string> TTarefaDownloadEconsignado::listarGruposDoSistema(const fs::path& pastaDPQW) {
  std::vector<std::string> grupos;
  std::error_code ec;
  // Errors go into ec, so a folder that cannot be read ends the loop instead of throwing. Both
  // callers treat an empty list as no groups.
  for (fs::directory_iterator it(pastaDPQW, ec), fim; !ec && it != fim; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string nome = it->path().filename().string();
    // A name that is no plain folder name would reach beyond the group.
    if (!plat::isPlainName(nome) || plat::sameText(nome, "SISTEMA")) continue;
    grupos.push_back(plat::utf8::upper(nome));
  }
  // Directory iteration has no defined order. Sorting makes each run visit the groups in the same
  // one, which matters when the time limit cuts a run short.
  std::sort(grupos.begin(), grupos.end());
  return grupos;
}

void TTarefaDownloadEconsignado::processarGruposEconsignado() {
  const std::string dpqw = pastaDPQW();
  const auto grupos = listarGruposDoSistema(caminhoLocalDesktop(dpqw));
  if (grupos.empty()) {
    DMMensagens->inserirMsgInformacao("Nenhum grupo foi localizada no caminho " + dpqw + ".", getDescricao());
    return;
  }
  DiretorioExe = dpqw + "SISTEMA\\";
  for (const auto& grupo : grupos) {
    CaminhoNavegador = getCaminhoNavegador();
    // False means that the time limit was reached inside the group, and this ends the whole run,
    // not just the group.
    if (!processarEmpresasDoGrupo(dpqw + grupo + "\\")) return;
    // Covers a group without any company folder, where the test inside the company loop is not
    // reached.
    if (atingiuHoraLimite()) return;
  }
}

// Tries each number instead of listing the folder, so companies come in numeric order, 2 before
// 10. Only a folder holding EMPRESAS.QD counts as a company, and gaps in the numbers are normal.
bool TTarefaDownloadEconsignado::processarEmpresasDoGrupo(const std::string& pastaGrupo) {
  const fs::path grupo = caminhoLocalDesktop(pastaGrupo);
  for (int empresa = 1; empresa <= kUltimaEmpresa; ++empresa) {
    if (!existeNaPasta(grupo / std::to_string(empresa), "EMPRESAS.QD")) continue;
    processarEmpresaEconsignado(empresa, pastaGrupo);
    if (atingiuHoraLimite()) return false;
  }
  return true;
}

// Runs the whole path of one company. The tests come first, each logging its reason and returning
// normally, so a skipped company does not stop the others. An exception is not caught here: it
// ends the whole run in Executar.
void TTarefaDownloadEconsignado::processarEmpresaEconsignado(int empresa, const std::string& g) {
  const std::string n = std::to_string(empresa);
  const std::string prefixo = "Empresa " + n + " do grupo " + g;
  aviso("Processando Empresa " + n + " do grupo " + g);
  const std::string pastaEmpresa = g + n + "\\";
  QWDataSource ds("DSEmp");
  ds.SetTabela(&dmESocial().TBEmpresasDP);
  ds.SetIndiceNome("Codigo");
  ds.SetDiretorioTipo(tdsExplicito);
  // pastaLocal throws for a folder that no drive maps, and that too ends the run rather than just
  // this company.
  ds.SetPastaExplicita(pastaLocal(pastaEmpresa));
  // Closes the source on each of the early returns below; the dmESocial table it uses is shared
  // with the next company.
  FecharAoSair fechar(ds);
  ds.Open(true);
  ds.First();
  if (ds.Eof()) return aviso(prefixo + ". N\u00e3o foi localizada.");

  bool logTotal = false;
  bool consultar = false;
  // The company's own option wins: 3 processes it, 4 processes it and also keeps CSVs without
  // success, and 0 leaves the choice to the group. There 0 and 1 mean the same two things, so a
  // company with 0 in a group with 1 gets both flags. Other values switch the company off.
  switch (opcaoArmazenada(ds, "eConsignado")) {
    case 0:
      switch (getOpcaoGeralEconsignado(g)) {
        case 0: consultar = true; break;
        case 1: consultar = logTotal = true; break;
        default: break;
      }
      break;
    case 3: consultar = true; break;
    case 4: consultar = logTotal = true; break;
    default: break;
  }
  if (!consultar) return aviso(prefixo + ". 'eConsignado' marcado para n\u00e3o processar.");
  if (ds.GV("NaturezaEstab").inteiro() == 23)
    return aviso(prefixo + ". Cont\u00e9m natureza de Empregadores Dom\u00e9sticos.");
  if (ds.GV("Filial").inteiro() == 70) return aviso(prefixo + ". \u00c9 uma filial.");
  if (ds.GV("DataInicioEsocial").inteiro() == 0)
    return aviso(prefixo + ". N\u00e3o cont\u00e9m Data In\u00edcio eSocial.");
  const fs::path localEmpresa = caminhoLocalDesktop(pastaEmpresa);
  // One of the two files is enough; only a company with neither is skipped.
  if (!existeNaPasta(localEmpresa, "FILIAIS.QD") && !existeNaPasta(localEmpresa, "FUNCI.QD"))
    return aviso(prefixo + ". N\u00e3o cont\u00e9m Filiais e n\u00e3o cont\u00e9m Funcion\u00e1rios.");

  const std::string competencia = BuscarCompetencia022026 ? kCompetencia022026 : getCompetenciaSeguinte();
  const std::string base = g + "DOWNLOADSPORTALEMPREGABRASIL\\ECONSIGNADO\\";
  const std::string final = base + competencia + "\\";
  const std::string processamento = base + "PROCESSANDO\\";
  criarPasta(final);
  // Creates PROCESSANDO along the way as the parent of TEMP, and the parameter file needs that
  // folder.
  criarPasta(processamento + "TEMP\\");

  // A nonzero registration type makes the company go by the CPF of its responsible person instead
  // of InscricaoFederal. The same flag later adds the "caepf" member to the request.
  const bool caepf = ds.GV("TipoInscFederal").inteiro() != 0;
  const std::string inscricao = ds.GV(caepf ? "CpfResp" : "InscricaoFederal").texto();
  const std::string certificado = getInscricaoCertificado(empresa, g);
  // Tested before the helper starts. The certificate is the one assigned to the company in the
  // group's table, and its registration can differ from the company's own.
  if (!possuiCertificadoValido(certificado)) {
    inserirLog("N\u00e3o foi encontrado um Certificado dentro da validade para Empresa " + inscricao, 10001);
    return;
  }
  const std::string nome = nomeCsv(inscricao, competencia);
  // The inscription comes from the registry: it names a file only as one
  // plain file name inside the final folder.
  if (!plat::isWindowsFileName(nome)) {
    inserirLog("Inscri\u00e7\u00e3o inv\u00e1lida para nome de arquivo: " + prefixo, 10001);
    return;
  }
  const fs::path csv = fs::path(pastaLocal(final)) / nome;
  // Only SUCESSO in the last line skips the company. A CSV kept from a failed or pending query
  // does not, so the portal is asked again.
  if (competenciaJaProcessada(csv)) return aviso(prefixo + ". Compet\u00eancia j\u00e1 foi processada.");

  aviso("Iniciando pesquisa no site...");
  gravarParametrosEconsignado(base, competencia, inscricao, certificado, caepf);
  const PerfilAplicativoPortal perfil = perfilEConsignado(*this, pastaLocal(processamento));
  // Stops an instance left from an earlier company before the new start, and the second call after
  // the run stops one that is still open.
  pausaComParada(perfil.executavel);
  executarAplicativoPortal(*this, perfil);
  aviso("Processo conclu\u00eddo para a empresa " + n + " do grupo " + g + ".");
  pausaComParada(perfil.executavel);
  // Must come before the next test, which removes any CSV without SUCESSO unless logTotal is set.
  // This call therefore makes a difference only for companies with logTotal: their pending CSV
  // goes too, up to day 25.
  verificarConsultaPendente(csv);
  std::error_code ec;
  if (!logTotal && !competenciaJaProcessada(csv)) fs::remove(csv, ec);
  // Comes last, when the helper has been stopped and no longer works in the folder. The CSV lies
  // in the competence folder beside it and is not affected.
  deletarDiretorio(processamento);
}

// The pause before gives a program that is just finishing time to close by itself, and the one
// after lets a killed one release its files. Each call costs at least 4 seconds, so a processed
// company spends 8 here.
void TTarefaDownloadEconsignado::pausaComParada(const std::string& executavel) {
  getRelogio().sleep(2000ms);
  matarAplicativoPortal(*this, executavel);
  getRelogio().sleep(2000ms);
}

// Writes the helper's request into PROCESSANDO, which has to exist already. Folder members are in
// Windows form and end in a backslash, while the file itself is reached through the mapped path.
void TTarefaDownloadEconsignado::gravarParametrosEconsignado(const std::string& pastaBase,
                                                             const std::string& competencia,
                                                             const std::string& inscricao,
                                                             const std::string& certificado, bool caepf) {
  const std::string processamento = pastaBase + "PROCESSANDO\\";
  // Values go in raw: the writer doubles the backslashes of the folders.
  std::vector<std::pair<const char*, std::string>> membros = {
      {"site_link", configuracao("PortalEmpregador", "")},
      {"download_path_intermediary", processamento + "TEMP\\"},
      {"directory_process", processamento},
      {"directory_final", pastaBase + competencia + "\\"},
      {"browser_path", CaminhoNavegador},
      {"company_enrollment", inscricao},
      {"certificate_enrollment", certificado},
      {"period", competencia},
      {"source_system", "VORN"},
  };
  // The member is left out for the other companies rather than sent as "False".
  if (caepf) membros.emplace_back("caepf", "True");
  plat::writeFileAtomic(fs::path(pastaLocal(processamento)) / "parameters.json", textoRequisicao(membros));
}

// ---- look-ups

int TTarefaDownloadEconsignado::getOpcaoGeralEconsignado(const std::string& pastaGrupo) {
  return lerOpcaoConfGeral(caminhoLocalDesktop(pastaGrupo), 9);
}

std::string TTarefaDownloadEconsignado::getInscricaoCertificado(int empresa, const std::string& pastaGrupo) {
  QWDataSource ds("DSCertificados");
  ds.SetTabela(&dmGuias().TBConfCertificadosWindows);
  ds.SetIndiceNome("CodEmpresa");
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pastaLocal(pastaGrupo));
  // The code is compared as quoted text, so company 7 is looked up as '7'.
  ds.SetFiltroExpr("CodEmpresa = '" + std::to_string(empresa) + "'");
  ds.SetFiltrado(true);
  FecharAoSair fechar(ds);
  ds.Open(true);
  ds.First();
  // The text is built before the guard closes the source. A company without an entry gives an
  // empty registration, which goes on to the certificate check.
  return ds.Eof() ? std::string() : ds.GV("InscricaoCertificado").texto();
}

bool TTarefaDownloadEconsignado::possuiCertificadoValido(const std::string& inscricao) {
  // The holder's registration inside the certificate decides, never a
  // substring of its name: one holder's number cannot pass for another's.
  return certificadoValidoNoDia(inscricao, getRelogio().now());
}

bool TTarefaDownloadEconsignado::competenciaJaProcessada(const fs::path& csv) {
  return contem(ultimaLinha(csv), "SUCESSO");
}

// Removes a CSV that ends in "Consulta pendente" up to day 25 of the month and leaves it from day
// 26 on. A missing CSV, a success or another last line is left alone.
void TTarefaDownloadEconsignado::verificarConsultaPendente(const fs::path& csv) {
  const auto linha = ultimaLinha(csv);
  if (!linha || contem(linha, "SUCESSO")) return;
  if (plat::decode(getRelogio().now()).day > 25 || !contem(linha, "Consulta pendente")) return;
  std::error_code ec;
  fs::remove(csv, ec);
}

std::string TTarefaDownloadEconsignado::getCompetenciaAtual() {
  return plat::formatDateTime("mmyyyy", getRelogio().now());
}

std::string TTarefaDownloadEconsignado::getCompetenciaSeguinte() {
  const plat::DateTimeParts hoje = plat::decode(getRelogio().now());
  const int mes = hoje.month == 12 ? 1 : hoje.month + 1;
  const int ano = hoje.month == 12 ? hoje.year + 1 : hoje.year;
  // Built from the first day of the month, so today's day cannot produce a date like 31 February.
  // In December the month returns to 1 and the year goes up: December 2026 gives "012027".
  return plat::formatDateTime("mmyyyy", plat::encodeDate(ano, mes, 1));
}

// True from the 21st on; the 20th itself is still too early.
bool TTarefaDownloadEconsignado::passouDoDia20() { return plat::decode(getRelogio().now()).day > 20; }

bool TTarefaDownloadEconsignado::atingiuHoraLimite() {
  // Whole milliseconds are compared, so tiny rounding differences between fractions of a day do
  // not matter. Reaching the limit exactly already stops the run.
  return plat::toMillis(getRelogio().now()) >= plat::toMillis(HoraLimite);
}

std::string TTarefaDownloadEconsignado::getCaminhoNavegador() {
  return configuracao("CaminhoNavegador", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
}

// ---- the one-shot clean-up of 02/2026

void TTarefaDownloadEconsignado::limparCompetencia022026() {
  const fs::path marcador = getPastaProgramaServidor() / "LIMPECONS0226.QD";
  // The marker file says that the clean-up is done. It is looked up without regard to letter case.
  if (arquivoRegular(arquivoNaPasta(getPastaProgramaServidor(), "LIMPECONS0226.QD"))) return;
  const std::string dpqw = pastaDPQW();
  const auto grupos = listarGruposDoSistema(caminhoLocalDesktop(dpqw));
  // Returns without writing the marker, so the clean-up is tried again at the next run, when the
  // groups may be there.
  if (grupos.empty()) return;
  for (const auto& grupo : grupos) {
    const std::string g = dpqw + grupo + "\\";
    const fs::path local = caminhoLocalDesktop(g);
    for (int empresa = 1; empresa <= kUltimaEmpresa; ++empresa) {
      const std::string n = std::to_string(empresa);
      if (!existeNaPasta(local / n, "EMPRESAS.QD")) continue;
      QWDataSource ds("DSEmp");
      ds.SetTabela(&dmGuias().TBEmpresasDPQW);
      ds.SetIndiceNome("Codigo");
      ds.SetDiretorioTipo(tdsExplicito);
      ds.SetPastaExplicita(pastaLocal(g + n + "\\"));
      FecharAoSair fechar(ds);
      ds.Open(true);
      ds.First();
      // Leaves this company only, and the guard closes the source at the end of each pass.
      if (ds.Eof()) continue;
      const std::string nome = nomeCsv(ds.GV("InscricaoFederal").texto(), kCompetencia022026);
      if (!plat::isWindowsFileName(nome)) continue;
      const fs::path csv = arquivoNaPasta(
          caminhoLocalDesktop(g + "DOWNLOADSPORTALEMPREGABRASIL\\ECONSIGNADO\\" + kCompetencia022026 + "\\"), nome);
      std::error_code ec;
      // A company without such a CSV is normal. A removal that fails is ignored and does not hold
      // back the marker.
      if (arquivoRegular(csv)) fs::remove(csv, ec);
    }
  }
  // Written only after all groups were gone through. If an exception ends the loop earlier, the
  // next run starts over, which does no harm because files already deleted are simply not found.
  // Once the marker exists, CSVs fetched later for 02/2026 are kept.
  plat::writeFileAtomic(marcador, "");
}
