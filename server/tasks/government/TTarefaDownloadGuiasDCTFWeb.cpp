/*
 * Obtains the PDFs of unpaid DCTFWeb guides of one payroll group through an outside API
 * communicator, files them and records them. Executar wraps processar, which loads the settings
 * and the enabled companies, then checks each company for open guides and walks its guide files.
 * The steps share their state through members, so CodigoEmpresa, CnpjEmpresa, PastaProcessamento,
 * Competencia and PeriodoApuracao must be set before the communicator and filing steps read them.
 * Requests and answers travel as files in the work folder: Parametros.json goes out, text answers
 * and PDFs come back. A recorded competence is skipped by later runs.
 */
#include "server/tasks/government/TTarefaDownloadGuiasDCTFWeb.h"

#include <exception>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Formata.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/AplicativoPortal.h"
#include "server/tasks/government/ConfGeralDPQW.h"
#include "server/tasks/government/TDMDownloadPagGuias.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

namespace fs = std::filesystem;
using namespace comprovantesArrecadacao;
using namespace std::chrono_literals;

namespace {

constexpr int kPollsInicioDCTF = 10;  // the communicator's time to create Controle.txt

// The lines of a communicator's answer file joined by line breaks.
std::string textoArquivo(const fs::path& arquivo) {
  // A read that gives no content counts as empty text, so callers still report the outcome that
  // the file's presence stands for.
  plat::TextEncoding codificacao{};
  const auto linhas = plat::decodeLines(plat::readFileBytes(arquivo, plat::kMaxProfileBytes).value_or(""), codificacao);
  std::string texto;
  for (std::size_t i = 0; i < linhas.size(); ++i) texto += (i == 0 ? "" : "\r\n") + linhas[i];
  return texto;
}

void erro(const std::string& texto, const std::string& titulo) { DMMensagens->inserirMsgErro(texto, titulo, ""); }

void sucesso(const std::string& texto, const std::string& titulo) { DMMensagens->inserirMsgSucesso(texto, titulo, ""); }

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TDMDownloadPagGuias, and the unique_ptr needs the complete type to delete it.
TTarefaDownloadGuiasDCTFWeb::TTarefaDownloadGuiasDCTFWeb() = default;
TTarefaDownloadGuiasDCTFWeb::~TTarefaDownloadGuiasDCTFWeb() = default;

TDMDownloadPagGuias& TTarefaDownloadGuiasDCTFWeb::dm() {
  if (!dm_) dm_ = std::make_unique<TDMDownloadPagGuias>();
  return *dm_;
}

// Every group path in this file is built through this method, so the check of the base runs before
// each use and throws instead of returning a path.
std::string TTarefaDownloadGuiasDCTFWeb::pastaGrupo() {
  if (!plat::isPlainName(getBase())) throw plat::Exception("Grupo inv\u00e1lido: " + getBase());
  return getPastaSistemas() + "DPQW\\" + getBase() + "\\";
}

// CodigoEmpresa must already name the current company, because it becomes part of the secondary
// folder.
void TTarefaDownloadGuiasDCTFWeb::definirPastasEmpresa() {
  const std::string G = pastaGrupo();
  vg.DiretorioPrincipal = pastaLocal(G);
  vg.DiretorioSecundario = pastaLocal(G + CodigoEmpresa + "\\");
}

// ---- run

void TTarefaDownloadGuiasDCTFWeb::Executar() {
  try {
    // The opening status and log calls lie inside the inner try as well, so their failure is
    // reported like one of the body; the outer catch is left for an error raised while reporting.
    try {
      atualizarStatusTarefaEmpresa(1, tseEmExecucao);
      fIdHistoricoTarefa = getIdHistoricoTarefaEmpresa(1);
      DMMensagens->inserirLogInicioTarefa(getDescricao(), 1);
      // Cleared at each start so that a failure of an earlier run of the same object does not mark
      // this one.
      empresaFalhou = false;
      processar();
      // A company that failed ends the run as failed, not as finished.
      atualizarStatusTarefaEmpresa(1, empresaFalhou ? tseFinalizadaErro : tseFinalizadaSucesso);
      DMMensagens->inserirLogFimTarefa(getDescricao(), 1);
    } catch (const std::exception& e) {
      postarFalhaEtapa1(e.what());
    }
  } catch (const std::exception& e) {
    postarErro(e.what());
  }
}

void TTarefaDownloadGuiasDCTFWeb::processar() {
  // The base comes from the client: it reaches no path unless it is one
  // plain folder name.
  const std::string G = pastaGrupo();
  // Set before carregarEmpresas, which opens the company table without naming a folder itself.
  vg.DiretorioPrincipal = pastaLocal(G);
  if (!lerConfiguracaoSerpro()) return;
  carregarEmpresas();
  if (ListaEmpProcessar.empty()) {
    erro("Nenhuma empresa habilitada para processar.", getDescricao());
    return;
  }
  // The try surrounds the whole loop, so an exception in one company ends the walk instead of
  // moving on to the next company.
  try {
    for (const auto& [codigo, dados] : ListaEmpProcessar) {
      CodigoEmpresa = codigo;
      inserirLog("Processando empresa " + codigo, 10002);
      gravarArquivoControleVNemExecucao();
      definirPastasEmpresa();
      DMMensagens->setDiretorioAtual(G + codigo + "\\");
      // The 90-day test is only a gate and comes before the work folder is made. Once it passes,
      // processarGuias walks the company's unpaid guides of the year without a limit on their due
      // date.
      if (!possuiGuiaEmAberto()) {
        inserirLog("N\u00e3o foi localizado nenhuma Guia em aberto, referente aos \u00faltimos 3 meses.", 10002);
        continue;
      }
      CnpjEmpresa = dados.inscricaoEmpresa;
      criarPastaProcessamento();
      processarGuias();
      deletarDiretorio(PastaProcessamento);
    }
  } catch (const std::exception& e) {
    // The remaining companies wait for the next run.
    inserirLog(e.what(), 10001);
    empresaFalhou = true;
  }
}

bool TTarefaDownloadGuiasDCTFWeb::lerConfiguracaoSerpro() {
  const std::string G = pastaGrupo();
  // Cuts the group path before "DPQW", so "<sistemas>DPQW\ABC\" leads to the settings in
  // "<sistemas>DADOSGERAIS\".
  const std::size_t p = G.find("DPQW");
  ConfiguracaoSerpro conf;
  if (!lerConfSerpro((p == std::string::npos ? G : G.substr(0, p)) + "DADOSGERAIS\\", conf)) {
    erro("Escrit\u00f3rio n\u00e3o tem configura\u00e7\u00f5es de acesso ao Serpro.", getDescricao());
    return false;
  }
  InscricaoContratante = conf.InscricaoContratante;
  // Contractor and author of the request are the same inscription for the whole run; only the
  // taxpayer changes, set per company in processarGuias.
  InscricaoAutorPedidoDados = InscricaoContratante;
  SenhaCertificado = conf.SenhaCertificado;
  CaminhoCertificado = conf.CaminhoCertificado;
  ConsumerKey = conf.ConsumerKey;
  ConsumerSecret = conf.ConsumerSecret;
  // Stays null when every check passes. The checks form one chain and the first failing one gives
  // the message; the certificate file is looked for last because that needs a filled-in path.
  const char* mensagem = nullptr;
  if (InscricaoContratante.empty())
    mensagem = "Chaves de acesso ao Serpro n\u00e3o foram encontradas, informe os dados na tela 'Outras "
               "Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.";
  else if (SenhaCertificado.empty() || CaminhoCertificado.empty() || ConsumerKey.empty() || ConsumerSecret.empty())
    mensagem = "Informe todos os campos na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.";
  else if (!arquivoRegular(caminhoLocalDesktop(CaminhoCertificado)))
    mensagem =
        "Arquivo .pfx do certificado, informado na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro' "
        "n\u00e3o foi encontrado.";
  if (mensagem == nullptr) return true;
  erro(mensagem, getDescricao());
  return false;
}

void TTarefaDownloadGuiasDCTFWeb::carregarEmpresas() {
  ListaEmpProcessar.clear();
  // Read once before the loop, as the default is the same for the whole group.
  const int opcaoGeral = lerOpcaoConfGeral(pastaLocal(pastaGrupo()), 8);
  QWDataSource ds("DSEmp");
  ds.SetTabela(&dm().TBEmpresasDPQW);
  ds.SetIndiceNome("Codigo");
  // Declared after ds, so it is destroyed first, while ds still exists, also when a read throws.
  FecharAoSair fechar(ds);
  ds.Open(true);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    int opcao = static_cast<int>(ds.GV("GuiaDCTFWebAutomaticoVORNSERPRO").inteiro());
    if (opcao == 0) opcao = opcaoGeral;
    // Only 1 enables a company, after the default has replaced a 0: option 0 with default 1 is
    // taken, option 0 with default 2 is not, and neither is option 2 with default 1.
    if (opcao != 1) continue;
    TDadosEmpresa dados;
    dados.inscricaoEmpresa = ds.GV("InscricaoFederal").texto();
    ListaEmpProcessar.emplace_back(ds.GV("Codigo").texto(), std::move(dados));
  }
}

// The year selects the file, so one call covers a single year and callers repeat it for the year
// before. Option texts are switched on because the filters compare Imposto with a text, and year
// and filter are set before the open.
void TTarefaDownloadGuiasDCTFWeb::abrirGuias(QWDataSource& ds, int ano, const std::string& filtro) {
  ds.SetTabela(&dm().TBGuiasDPQW);
  ds.SetAnoNomeArq(ano);
  ds.SetOpcoesPorTexto(true);
  ds.SetFiltroExpr(filtro);
  ds.SetFiltrado(true);
  ds.Open(true);
}

bool TTarefaDownloadGuiasDCTFWeb::possuiGuiaEmAberto() {
  const plat::TDateTime hoje = plat::dateOf(getRelogio().now());
  // On 15 February 2026 this text is "15022026", which gives year 2026 from position 4 and month 2
  // from position 2. The limit 90 days back is then "17112025".
  const std::string texto = plat::formatDateTime("ddmmyyyy", hoje);
  const int ano = plat::toInt(texto.substr(4, 4)).value_or(0);
  const int mes = plat::toInt(texto.substr(2, 2)).value_or(0);
  const std::string limite = plat::formatDateTime("ddmmyyyy", hoje - 90);
  // The comparison is strict, so a guide due exactly on the limit day is left out. There is no
  // upper bound: a guide due in the future counts as open too.
  const std::string filtro = "CodEmpresa = '" + CodigoEmpresa + "' E Pagamento =  '' E   Vencimento >  '" + limite +
                             "' E Imposto = 'INSS/e-Social'";
  auto encontrou = [&](int anoArquivo) {
    QWDataSource ds("DSGuias");
    FecharAoSair fechar(ds);
    abrirGuias(ds, anoArquivo, filtro);
    ds.First();
    return !ds.Eof();
  };
  bool aberta = encontrou(ano);
  // Early in the year the guides of the last months lie in last year's file.
  if (mes == 1 || mes == 2) aberta = encontrou(ano - 1) || aberta;
  return aberta;
}

// The parent folder is made first. The second call stands before the && so that it is tried even
// after the first reported a failure, and PastaProcessamento is set in either case.
bool TTarefaDownloadGuiasDCTFWeb::criarPastaProcessamento() {
  const std::string pasta = pastaGrupo() + CodigoEmpresa + "\\DCTFWEB_SERPRO_VORN\\";
  const bool criada = criarPasta(pasta);
  PastaProcessamento = pasta + "PROCESSANDO\\";
  return criarPasta(PastaProcessamento) && criada;
}

void TTarefaDownloadGuiasDCTFWeb::processarGuias() {
  // The communicator's request takes the taxpayer from this member, so it must be set before the
  // first guide is walked.
  InscricaoContribuinte = CnpjEmpresa;
  const std::string daEmpresa = "CodEmpresa = '" + CodigoEmpresa + "' E Pagamento =  ''";
  const int ano = plat::decode(getRelogio().now()).year;
  const int mes = plat::decode(getRelogio().now()).month;
  percorrerGuias(ano, daEmpresa + " E Imposto = 'INSS/e-Social'", "', conclu\u00eddo com sucesso.");
  // Early in the year last year's file is walked too, for any tax.
  if (mes == 1 || mes == 2) percorrerGuias(ano - 1, daEmpresa, "', conclu\u00eddo com sucesso ");
}

// Takes each guide through the same steps: skip it if recorded, empty the work folder, run the
// communicator, report its answer, file the PDFs. A guide that stops at any step before the record
// is written stays eligible for a later run.
void TTarefaDownloadGuiasDCTFWeb::percorrerGuias(int ano, const std::string& filtro, const std::string& final) {
  QWDataSource ds("DSGuias");
  FecharAoSair fechar(ds);
  abrirGuias(ds, ano, filtro);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const std::string referencia = std::to_string(ds.GV("Referencia").inteiro());
    // Keeps the first six digits, year and month: 202601 gives Competencia "202601" and numero
    // 202601.
    Competencia = referencia.substr(0, 6);
    PeriodoApuracao = plat::replaceAll(Competencia, "/", "");
    const int numero = plat::toInt(Competencia).value_or(0);
    const std::string mesAno = FormData(Competencia);
    if (guiaJaBaixada(ds.GT("CodEmpresa"), numero)) {
      sucesso("Guia DCTFWeb da compet\u00eancia '" + mesAno + "', j\u00e1 foi baixada.", getDescricao());
      continue;
    }
    // The folder is emptied for each guide because answers are recognised by file name alone; an
    // Erro.txt or a PDF of the previous guide would be taken for this one's.
    deletarDiretorio(PastaProcessamento);
    criarPastaProcessamento();
    // The three requests run one after another in the same folder and their files gather there.
    // The return values are not used; the outcome is judged afterwards from the files.
    for (const char* subServico : {"GerarDocumento", "ConsultaRecibo", "ConsultaRelatorio"})
      executarComunicador(subServico);
    if (relatarArquivosRetorno()) continue;
    if (arquivarPDFs())
      sucesso("Download dos arquivos da DCTFWeb da compet\u00eancia '" + mesAno + final, getDescricao());
  }
}

// The wanted text comes from DataStr, which arquivarPDFs also uses to write the field. Slashes are
// stripped from the displayed value so that both sides compare as bare text.
bool TTarefaDownloadGuiasDCTFWeb::guiaJaBaixada(const std::string& codEmpresa, int competencia) {
  const std::string procurada = DataStr(competencia);
  QWDataSource ds("DSRetornoGuiasDCTFWeb");
  ds.SetTabela(&dm().TBRetornoGuiasDCTFWeb);
  ds.SetOpcoesPorTexto(true);
  ds.SetFiltroExpr("CodEmpresa = '" + codEmpresa + "'");
  ds.SetFiltrado(true);
  FecharAoSair fechar(ds);
  ds.Open(false);
  for (ds.First(); !ds.Eof(); ds.Next())
    if (plat::replaceAll(ds.GT("Competencia"), "/", "") == procurada) return true;
  return false;
}

// ---- the communicator

bool TTarefaDownloadGuiasDCTFWeb::executarComunicador(const std::string& subServico) {
  // Values go in raw: the writer escapes '"', '\' and control characters,
  // which is how a Windows path comes out with its backslashes doubled.
  auto membros =
      membrosComunicador(PastaProcessamento, {InscricaoContratante, InscricaoAutorPedidoDados, InscricaoContribuinte,
                                              ConsumerKey, ConsumerSecret, CaminhoCertificado, SenhaCertificado});
  // Between the three runs of one guide only sub_servico changes. The period comes from
  // percorrerGuias and the taxpayer from processarGuias, so both must have been set.
  membros.insert(membros.end(), {
                                    {"servico", "DCTFWEB"},
                                    {"sub_servico", subServico},
                                    {"nome_arquivo_dados", "dados.txt"},
                                    {"periodo_apuracao", PeriodoApuracao},
                                    {"data_consolidacao", "null"},
                                    {"ano_consulta", "null"},
                                    {"numero_identificador", "01"},
                                    {"data_inicial", "--"},
                                    {"data_final", "--"},
                                    {"categoria_declaracao", "GERAL_MENSAL"},
                                    {"nome_arq_xml_dctfweb", "XmlDeclaracao.xml"},
                                    {"ambiente", "Producao"},
                                });
  // Declared before the write so that the file is also removed when the write, the launch or the
  // wait throws. It must stay in scope until aguardarComunicador returns, because the communicator
  // reads the file in the meantime.
  RemoverParametros remover(PastaProcessamento);
  gravarSomenteDono(fs::path(pastaLocal(PastaProcessamento)) / "Parametros.json", textoRequisicao(membros));
  // A communicator still at work is left alone: the runs follow each other.
  const std::string nome =
      plat::IniFile(getPastaProgramaServidor() / "conf.ini").readString("APLICACOES_AUXILIARES", "ComunicadorApi", "");
  // The request is already on disk here, so it can be inspected while the question is open.
  perguntarTeste();
  if (nome.empty())
    avisarAplicativoNaoConfigurado("ComunicadorApi");
  else
    iniciarAuxiliarServidor(nome, PastaProcessamento);
  return aguardarComunicador();
}

// Controle.txt stands for a communicator at work, and its absence ends the wait. True therefore
// means only that no such file is left, not that the request succeeded; relatarArquivosRetorno
// finds that out.
bool TTarefaDownloadGuiasDCTFWeb::aguardarComunicador() {
  const fs::path pasta = pastaLocal(PastaProcessamento);
  for (int polls = 1;; ++polls) {
    getRelogio().sleep(1000ms);
    // Absence counts only from the 11th poll, since earlier the file may not have been created
    // yet. A run that is over after 3 seconds is thus still waited for until about the 11th,
    // unless Erro.txt appears.
    if (!existeNaPasta(pasta, "Controle.txt") && polls > kPollsInicioDCTF) return true;
    if (existeNaPasta(pasta, "Erro.txt")) return false;
    if (polls > kPollsLimite) {
      // A notice for the operator; the task goes on with the next run.
      inserirLog("Controle > 150", 10002);
      return false;
    }
  }
}

bool TTarefaDownloadGuiasDCTFWeb::perguntarTeste() {
  if (!marcadorTestePresente("TESTANDO_SERPRO.QD")) return true;
  plat::ui::MessageRequest pedido;
  pedido.title = getDescricao();
  pedido.text = "Testando SERPRO, continuar? \r\n" + PastaProcessamento;
  pedido.icon = plat::ui::Icon::Question;
  pedido.buttons = plat::ui::Yes | plat::ui::No;
  pedido.defaultButton = plat::ui::Yes;
  // Only a pause for whoever is testing: the run goes on after it.
  plat::ui::showMessage(pedido);
  return true;
}

// Only the first file found is reported, and the order matters: the sub-services share the folder,
// so both error files are looked at before MensagemRetorno.txt, or a success message of one would
// hide the failure of another.
bool TTarefaDownloadGuiasDCTFWeb::relatarArquivosRetorno() {
  const fs::path pasta = pastaLocal(PastaProcessamento);
  if (const fs::path arquivo = arquivoNaPasta(pasta, "Erro.txt"); arquivoRegular(arquivo)) {
    const std::string texto = "ERRO: " + textoArquivo(arquivo);
    // The search is case-sensitive: an answer holding "verify" is replaced by the credentials
    // message, while other texts are shown as they came.
    MensagemErro = texto.find("verify") != std::string::npos
                       ? "Credenciais inv\u00e1lidas, favor verificar Configura\u00e7\u00f5es do SERPRO."
                       : texto;
    erro(MensagemErro, getDescricao());
    return true;
  }
  if (const fs::path arquivo = arquivoNaPasta(pasta, "RetornoErro.txt"); arquivoRegular(arquivo)) {
    MensagemErro = "ERRO: " + textoArquivo(arquivo);
    erro(MensagemErro, getDescricao());
    return true;
  }
  if (const fs::path arquivo = arquivoNaPasta(pasta, "MensagemRetorno.txt"); arquivoRegular(arquivo)) {
    MensagemErro = textoArquivo(arquivo);
    // A success is told as one and the PDFs are filed after it; anything
    // else ends the guide as a notice.
    if (plat::utf8::upper(MensagemErro).find("SUCESSO") != std::string::npos) {
      sucesso(MensagemErro, getDescricao());
      return false;
    }
    MensagemErro = "AVISO: " + MensagemErro;
    erro(MensagemErro, getDescricao());
    return true;
  }
  // Without an answer file the guide goes on to arquivarPDFs, where a missing PDF stops it.
  return false;
}

// ---- filing

std::string TTarefaDownloadGuiasDCTFWeb::carimbo() {
  return plat::formatDateTime("yyyy_mm_dd_hh_nn_ss", getRelogio().now());
}

// Copies guide, receipt and declaration in turn and writes the row last, so a recorded competence
// has had all three files copied. A failure midway leaves the earlier copies in place without a
// row, and a later attempt adds new ones under new time stamps.
bool TTarefaDownloadGuiasDCTFWeb::arquivarPDFs() {
  // Needs Competencia as six digits: "202601" gives month "01", year "2026" and the folder
  // "ESOCIAL\01_2026\".
  const std::string mes = Competencia.substr(4, 2);
  const std::string ano = Competencia.substr(0, 4);
  const std::string destino = pastaGrupo() + "ESOCIAL\\" + mes + "_" + ano + "\\";
  if (!criarPasta(destino)) return false;
  const fs::path origem = pastaLocal(PastaProcessamento);
  const fs::path pastaDestino = pastaLocal(destino);
  auto copiar = [&](const char* fonte, const std::string& nome) {
    // The company's inscription is part of a name: a text that is no plain
    // file name fails the copy, as it would on Windows.
    if (!plat::isWindowsFileName(nome)) return false;
    // With the error code, copy_file does not throw on a failure such as a missing source; the
    // check for the target file below decides instead.
    std::error_code ec;
    fs::copy_file(arquivoNaPasta(origem, fonte), pastaDestino / nome, fs::copy_options::overwrite_existing, ec);
    getRelogio().sleep(500ms);
    return arquivoRegular(pastaDestino / nome);
  };
  // The name is kept in a variable because the row must store the very name used on disk, and a
  // second carimbo() call could give a later time. Company 12 on 3 March 2026 at 14:05:09 gets
  // "2026_03_03_14_05_09_12_DocumentoArrecadacao.pdf".
  const std::string guia = carimbo() + "_" + CodigoEmpresa + "_DocumentoArrecadacao.pdf";
  if (!copiar("DocumentoArrecadacao.pdf", guia)) return false;
  const std::string recibo = carimbo() + "_" + CodigoEmpresa + "_ReciboTransmissao.pdf";
  if (!copiar("ReciboTransmissao.pdf", recibo)) return false;
  const int numero = plat::toInt(Competencia).value_or(0);
  std::string mesRelatorio = std::to_string(RetornaData(DataStr(numero), 1));
  // Pads a one-digit month: "1" becomes "01", so January 2026 appears as "012026" in the
  // declaration's name.
  if (mesRelatorio.size() < 2) mesRelatorio.insert(0, 2 - mesRelatorio.size(), '0');
  const std::string declaracao =
      "DeclaracaoCompleta_" + CnpjEmpresa + "_" + mesRelatorio + ano + "_" + carimbo() + "_" + CodigoEmpresa + ".pdf";
  if (!copiar("RelatorioDeclaracao.pdf", declaracao)) return false;

  QWDataSource ds("DSRetornoGuiasDCTFWeb");
  ds.SetTabela(&dm().TBRetornoGuiasDCTFWeb);
  // The screen's entry rules (the filler is "required") are not the task's.
  ds.SetValidarCampos(false);
  FecharAoSair fechar(ds);
  ds.Open(false);
  ds.Insert();
  ds.SV("CodEmpresa", CodigoEmpresa);
  ds.SV("Competencia", DataStr(numero));
  ds.SV("ArquivoGuia", guia);
  ds.SV("ArquivoDemonstrativo", declaracao);
  ds.SV("ArquivoRecibo", recibo);
  // This row is what guiaJaBaixada looks for; until it is posted the competence counts as not
  // fetched.
  ds.Post();
  return true;
}
