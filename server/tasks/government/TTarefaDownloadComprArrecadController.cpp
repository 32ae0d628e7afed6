/*
 * Downloads payment receipts for the companies of a work group that have open guides, and reports
 * whether payment dates were filled in. Executar settles the system and the folders, builds the
 * company list and hands each entry to processarEmpresa, which checks, downloads, looks for
 * failure files and then has the receipts processed. The steps share their state through members
 * such as sistemaAtual, CodigoEmpresa, DataIni, DataFim, the folder names and MensagemErro, so
 * each step relies on those before it having run for the same company.
 */
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"

#include <map>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/certs/CertStore.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Formata.h"
#include "server/core/tarefas/CampoComboSistemas.h"
#include "server/model/TCampoFormulario.h"
#include "server/model/TSistema.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/tasks/government/AplicativoPortal.h"
#include "server/tasks/government/TDMDownloadPagGuias.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

namespace fs = std::filesystem;
using namespace comprovantesArrecadacao;

namespace {

// Joins the values of the first form field with that name. Line ends are dropped because the
// callers compare the result with exact texts; a missing field gives an empty text.
std::string valoresJuntos(const TTarefa& tarefa, const std::string& campo) {
  for (int i = 0; i < tarefa.getCampos().count(); ++i) {
    const TCampoFormulario* c = tarefa.getCampos().get(i);
    if (c->getDefinicao().getNome() != campo) continue;
    std::string texto;
    for (const auto& v : c->getValores()) texto += v;
    return plat::replaceAll(plat::replaceAll(std::move(texto), "\r", ""), "\n", "");
  }
  return {};
}

// Whether a guide file of that year of the system holds an open guide of the
// company; its first one's issue date goes to `emissao`.
bool primeiraGuiaAberta(QWTable& tabela, int ano, const std::string& filtro, int& emissao) {
  QWDataSource ds("DSGuias");
  ds.SetTabela(&tabela);
  ds.SetAnoNomeArq(ano);
  ds.SetOpcoesPorTexto(true);
  ds.SetFiltroExpr(filtro);
  ds.SetFiltrado(true);
  // Declared before Open so that the table is closed on every way out, the early return for an
  // empty result included.
  FecharAoSair fechar(ds);
  ds.Open(true);
  ds.First();
  // With no match, emissao keeps the value the caller gave it.
  if (ds.Eof()) return false;
  emissao = static_cast<int>(ds.GV("DataEmissao").inteiro());
  return true;
}

}  // namespace

std::string siglaTipoSistema(TipoSistema sistema) {
  switch (sistema) {
    case tsEFQW: return "EFQW";
    case tsDPQW: return "DPQW";
  }
  return {};
}

TTarefaDownloadComprArrecadController::TTarefaDownloadComprArrecadController() {
  getCampos().add(criarCampoComboSistemas());
  auto check = std::make_unique<TCampoFormulario>();
  // modoSerpro looks the field up by this name; if the two differed, the mode would read as off.
  check->getDefinicao().setNome("checkProcessoSerpro");
  check->getDefinicao().setTipo(tcCheck);
  getCampos().add(std::move(check));
}

TTarefaDownloadComprArrecadController::~TTarefaDownloadComprArrecadController() = default;

// Builds the table definitions at the first use and keeps them for later calls; the reference
// stays good as long as dm_ holds the module.
TDMDownloadPagGuias& TTarefaDownloadComprArrecadController::dm() {
  if (!dm_) dm_ = std::make_unique<TDMDownloadPagGuias>();
  return *dm_;
}

// Only the part before the first hyphen counts: "DPQW-1" is cut to "DPQW" and gives tsDPQW. Any
// other text, an empty or missing field included, gives tsEFQW.
TipoSistema TTarefaDownloadComprArrecadController::lerSistema() const {
  std::string texto = valoresJuntos(*this, "comboSistemas");
  if (const auto p = texto.find('-'); p != std::string::npos) texto.resize(p);
  return texto == "DPQW" ? tsDPQW : tsEFQW;
}

// The comparison is exact, so only the upper-case text "TRUE" turns the mode on; a missing field
// leaves it off.
bool TTarefaDownloadComprArrecadController::modoSerpro() const {
  return valoresJuntos(*this, "checkProcessoSerpro") == "TRUE";
}

// Gives the group folder in Windows form with a final backslash: base "G1" under DPQW becomes the
// systems folder followed by "DPQW\G1\". The name is checked at every call, because it becomes
// part of a path.
std::string TTarefaDownloadComprArrecadController::pastaGrupo() {
  if (!plat::isPlainName(getBase())) throw plat::Exception("Grupo inv\u00e1lido: " + getBase());
  return getPastaSistemas() + siglaTipoSistema(sistemaAtual) + "\\" + getBase() + "\\";
}

// Points the engine's folders at the current group and company. With no company chosen, the
// company folder is emptied, so one from an earlier company cannot remain in use.
void TTarefaDownloadComprArrecadController::definirPastasEmpresa() {
  const std::string G = pastaGrupo();
  vg.DiretorioPrincipal = pastaLocal(G);
  vg.DiretorioSecundario = CodigoEmpresa.empty() ? std::string() : pastaLocal(G + CodigoEmpresa + "\\");
}

// ---- run

void TTarefaDownloadComprArrecadController::Executar() {
  const std::string tarefa = "A tarefa " + std::to_string(getId()) + " - " + getDescricao();
  inserirLog(tarefa + " foi iniciada.", 10002);
  try {
    // pastaGrupo builds its path from sistemaAtual, so the system is read first. Clearing
    // CodigoEmpresa makes definirPastasEmpresa below set the group folder alone.
    sistemaAtual = lerSistema();
    CodigoEmpresa.clear();
    // The base comes from the client: it reaches no path unless it is one
    // plain folder name.
    try {
      // Called only for its check; the returned path is not needed here.
      pastaGrupo();
    } catch (const plat::Exception& e) {
      postarErro(e.what());
      inserirLog(tarefa + " foi finalizada.", 10002);
      return;
    }
    definirPastasEmpresa();
    carregarListaEmpresas();
    for (std::size_t i = 0; i < listaEmpresas.size(); ++i) {
      processarEmpresa(i, listaEmpresas[i].first, listaEmpresas[i].second);
    }
  } catch (...) {
    // The closing log line is written on failure too, and the exception then goes on to the
    // caller.
    inserirLog(tarefa + " foi finalizada.", 10002);
    throw;
  }
  inserirLog(tarefa + " foi finalizada.", 10002);
}

// Builds the list from one of two sources. In Serpro mode it is the company registry, limited to
// companies that permit the charge; otherwise it is the certificate table, with the registry
// supplying each company's inscription. Field names differ between the two systems, so they are
// chosen once at the top.
void TTarefaDownloadComprArrecadController::carregarListaEmpresas() {
  listaEmpresas.clear();
  const bool efqw = sistemaAtual != tsDPQW;
  QWTable& empresas = efqw ? dm().TBEmpresasEFQW : dm().TBEmpresasDPQW;
  const char* campoInscricao = efqw ? "CNPJ" : "InscricaoFederal";
  // EFQW keeps the responsible person's CPF in CPFResponsavel; CpfResp is a
  // field of DPQW only.
  const char* campoCpf = efqw ? "CPFResponsavel" : "CpfResp";
  const bool serpro = modoSerpro();
  if (serpro) {
    QWDataSource ds("DSEmpresas");
    ds.SetTabela(&empresas);
    ds.SetIndiceNome("Codigo");
    FecharAoSair fechar(ds);
    ds.Open(true);
    for (ds.First(); !ds.Eof(); ds.Next()) {
      const std::string codigo = plat::trim(ds.GV("Codigo").texto());
      if (codigo.empty() || ds.GV("PermiteCobrancaSerpro").inteiro() != 1) continue;
      TInscricoes entrada;
      entrada.inscricaoEmpresa = plat::trim(ds.GV(campoInscricao).texto());
      if (entrada.inscricaoEmpresa.empty()) {
        inserirLog("Empresa " + codigo + " sem inscri\u00e7\u00e3o cadastrada - ignorada no processo Serpro.", 10002);
        continue;
      }
      entrada.permiteCobrancaSerpro = true;
      // Twelve characters mark a CEI. The responsible person's CPF is required here because
      // processarEmpresa later uses it in place of the CEI.
      if (plat::utf8::length(entrada.inscricaoEmpresa) == 12) {
        entrada.cpfResponsavel = plat::trim(ds.GV(campoCpf).texto());
        if (entrada.cpfResponsavel.empty()) {
          inserirLog("Empresa " + codigo + " (CEI) sem CPF do respons\u00e1vel - ignorada no processo Serpro.", 10002);
          continue;
        }
      }
      listaEmpresas.emplace_back(codigo, std::move(entrada));
    }
  } else {
    // The registry's first record of each code, read once instead of a
    // filtered open per certificate entry.
    std::map<std::string, TInscricoes> cadastro;
    {
      // This data source lives only in the inner block; the map is what remains of the registry
      // when the certificate table is opened.
      QWDataSource ds("DSEmpresas");
      ds.SetTabela(&empresas);
      FecharAoSair fechar(ds);
      ds.Open(true);
      for (ds.First(); !ds.Eof(); ds.Next()) {
        const std::string codigo = ds.GV("Codigo").texto();
        if (cadastro.count(codigo) != 0) continue;
        TInscricoes e;
        e.inscricaoEmpresa = ds.GV(campoInscricao).texto();
        e.permiteCobrancaSerpro = ds.GV("PermiteCobrancaSerpro").inteiro() == 1;
        if (plat::utf8::length(e.inscricaoEmpresa) == 12) e.cpfResponsavel = ds.GV(campoCpf).texto();
        cadastro.emplace(codigo, std::move(e));
      }
    }
    QWDataSource ds("DSCertificados");
    ds.SetTabela(&dm().TBConfCertificadosWindows);
    ds.SetIndiceNome("CodEmpresa");
    FecharAoSair fechar(ds);
    ds.Open(true);
    for (ds.First(); !ds.Eof(); ds.Next()) {
      const std::string codigo = ds.GV("CodEmpresa").texto();
      const auto registro = cadastro.find(codigo);
      // A certificate row whose company is not in the registry, or has no inscription there, is
      // passed over without a log line.
      if (registro == cadastro.end() || registro->second.inscricaoEmpresa.empty()) continue;
      // Copied rather than moved, since a company with several certificate rows gets one list
      // entry for each.
      TInscricoes entrada = registro->second;
      entrada.inscricaoCertificado = ds.GV("InscricaoCertificado").texto();
      listaEmpresas.emplace_back(codigo, std::move(entrada));
    }
  }
  inserirLog("Lista de empresas carregada: " + std::to_string(listaEmpresas.size()) +
                 " (origem: " + (serpro ? "Cadastro Empresas/Serpro" : "Configura\u00e7\u00e3o Certificados") + ").",
             10002);
  std::string texto;
  for (const auto& [codigo, entrada] : listaEmpresas) texto += codigo + "\r\n";
  inserirLog("Lista de Empresas: " + texto, 10002);
}

// Takes one company through the whole download. A failed check or download ends only this company
// by returning. An exception raised before the try block near the end leaves the method and stops
// the run, while one raised inside that block is logged and the next company follows.
void TTarefaDownloadComprArrecadController::processarEmpresa(std::size_t indice, const std::string& codigo,
                                                             const TInscricoes& inscricoes) {
  CodigoEmpresa = codigo;
  inserirLog("Processando empresa " + codigo, 10002);
  gravarArquivoControleVNemExecucao();
  const std::string sigla = siglaTipoSistema(sistemaAtual);
  const std::string G = pastaGrupo();
  definirPastasEmpresa();
  DMMensagens->setDiretorioAtual(G + codigo + "\\");

  CnpjCertificado = inscricoes.inscricaoCertificado;
  CnpjEmpresa = inscricoes.inscricaoEmpresa;
  // The type has to be settled before the next line, which replaces a CEI by the responsible
  // person's CPF and so changes the length. Any length other than 12 counts as CNPJ.
  TipoEmpresa = plat::utf8::length(CnpjEmpresa) == 12 ? "CEI" : "CNPJ";
  if (TipoEmpresa == "CEI") CnpjEmpresa = inscricoes.cpfResponsavel;

  // Checked first, so a company without open guides costs no certificate lookup, folder or portal
  // visit. The call also sets DataIni and DataFim.
  if (!possuiGuiaEmAberto()) {
    inserirLog("N\u00e3o foi localizado nenhuma Guia em aberto no " + sigla + ", referente aos \u00faltimos 3 meses.",
               10002);
    return;
  }
  const bool serpro = modoSerpro();
  // Serpro entries carry no certificate inscription, so the check applies to the other mode only.
  if (!serpro && !possuiCertificadoValido()) {
    inserirLog("N\u00e3o foi encontrado um Certificado dentro da validade para Empresa " + codigo, 10001);
    return;
  }
  PastaComprovantes = G + codigo + "\\COMPROVANTES_ECAC\\";
  PastaProcessamento = PastaComprovantes + "PROCESSO\\";
  // Lies inside PastaProcessamento, so deleting that folder at the end takes the PDF files with it
  // and leaves PastaComprovantes in place.
  PastaPDF = PastaProcessamento + "PDF\\";
  PastaPaginas = PastaPDF;
  if (!criarPasta(PastaComprovantes) || !criarPasta(PastaPDF)) {
    inserirLog("N\u00e3o foi poss\u00edvel criar a pasta. Empresa " + codigo, 10001);
    return;
  }
  aguardarSegundos(5);
  // The portal is given a rest before the 15th, 29th, 43rd ... company.
  if (!serpro && indice >= 14 && indice % 14 == 0) aguardarSegundos(1920);

  const bool executou = serpro ? consultarComprovantesSerpro() : baixarComprovantesEcac();
  if (!executou) {
    deletarDiretorio(PastaProcessamento);
    return;
  }
  perguntarTeste("arquivoFoiBaixado - Testando Ecac, arquivoFoiBaixado? \r\n" + PastaProcessamento);
  if (!arquivoFoiBaixado()) {
    // MensagemErro was set by arquivoFoiBaixado just before it returned false.
    inserirLog(MensagemErro, 10001);
    deletarDiretorio(PastaProcessamento);
    return;
  }
  // Both are members, so without this reset the result of the previous company would show in this
  // one's message.
  dataPreenchida = false;
  ComprovantesEncontrados = 0;
  try {
    // There are three results: true with a date filled in posts a success, true without one posts
    // an information message, and false logs the text in MensagemErro.
    if (processarComprovantes()) {
      if (dataPreenchida) {
        DMMensagens->inserirMsgSucesso(
            "Download conclu\u00eddo com sucesso e data do pagamento da Guia foi preenchida no Sistema. " +
                std::to_string(ComprovantesEncontrados) + " comprovantes encontrados",
            getDescricao(), "");
      } else {
        DMMensagens->inserirMsgInformacao(
            "Nenhum dos comprovantes processados \u00e9 compat\u00edvel com as guias no Sistema.", getDescricao());
      }
      deletarDiretorio(PastaProcessamento);
    } else {
      inserirLog(MensagemErro, 10001);
      deletarDiretorio(PastaProcessamento);
    }
  } catch (const std::exception& e) {
    inserirLog(e.what(), 10001);
  }
}

// ---- checks of one company

bool TTarefaDownloadComprArrecadController::possuiGuiaEmAberto() {
  // The time of day is cut off, so the 90 days below are counted from midnight.
  const plat::TDateTime hoje = plat::dateOf(getRelogio().now());
  const std::string texto = plat::formatDateTime("ddmmyyyy", hoje);
  // The text is day, month and year without separators: 15 January 2024 is "15012024", which gives
  // year 2024 and month 1, and 90 days earlier is "17102023".
  const int ano = std::stoi(texto.substr(4, 4));
  const int mes = std::stoi(texto.substr(2, 2));
  const std::string d90 = plat::formatDateTime("ddmmyyyy", hoje - 90);
  const bool efqw = sistemaAtual != tsDPQW;
  QWTable& guias = efqw ? dm().TBGuiasEFQW : dm().TBGuiasDPQW;
  // Open means an empty payment date and a due date later than 90 days ago; a guide due exactly 90
  // days ago no longer matches. The letter E is the filter's "and".
  const std::string abertas = "CodEmpresa = '" + CodigoEmpresa + "' E Pagamento =  '' E   Vencimento >  '" + d90 + "'";
  bool encontrou = false;
  int emissao = 0;
  if (primeiraGuiaAberta(guias, ano,
                         efqw ? abertas + " E Imposto<>'ISS' E Imposto<>'ICMS-PR' E Imposto<>'ICMS-MT' E "
                                          "Imposto<>'ICMS-SC'"
                              : abertas,
                         emissao)) {
    encontrou = true;
    DataIni = std::to_string(efqw ? CalculaDatas(emissao, 30, 8) : emissao);
    DataFim = std::to_string(CalculaDatas(emissao, 90, 5));
  }
  // Early in the year the guides of the last months lie in last year's file.
  if (mes == 1 || mes == 2) {
    // An open guide found here replaces the period set from this year's file, so DataIni and
    // DataFim then follow last year's guide.
    if (primeiraGuiaAberta(guias, ano - 1, abertas, emissao)) {
      encontrou = true;
      DataIni = std::to_string(emissao);
      DataFim = std::to_string(CalculaDatas(emissao, 90, 5));
    }
  }
  return encontrou;
}

bool TTarefaDownloadComprArrecadController::possuiCertificadoValido() {
  // The holder's registration inside the certificate decides, never a
  // substring of a text: one holder's number cannot pass for another's.
  return certificadoValidoNoDia(CnpjCertificado, getRelogio().now());
}

// Looks for the files that report a failed download. The first one present, in the order of the
// table below, sets MensagemErro, is removed and gives false; with none present the download
// counts as done.
bool TTarefaDownloadComprArrecadController::arquivoFoiBaixado() {
  const fs::path pasta = caminhoLocalDesktop(PastaProcessamento);
  struct Resultado {
    const char* arquivo;
    const char* mensagem;  // null: the file's own text
  };
  static const Resultado resultados[] = {
      {"NenhumComprovantes.txt", "N\u00e3o foi localizado nenhuma arrecada\u00e7\u00e3o no per\u00edodo informado."},
      {"maisde10comprovantes.txt", "N\u00e3o \u00e9 poss\u00edvel baixar mais de 10 comprovantes."},
      {"acesso_invalido.txt",
       "N\u00e3o foi poss\u00edvel realizar o acesso ao site, tente novamente mais tarde. Portal E-cac recomenda "
       "realizar acessos automatizados ap\u00f3s as 18 horas."},
      {"Erro.txt", nullptr},
      {"RetornoErro.txt", nullptr},
  };
  if (pasta.empty()) return true;
  for (const auto& r : resultados) {
    const fs::path arquivo = arquivoNaPasta(pasta, r.arquivo);
    if (!arquivoRegular(arquivo)) continue;
    if (r.mensagem != nullptr) {
      MensagemErro = r.mensagem;
    } else {
      MensagemErro = lerTexto(arquivo);
      // Two known replies are replaced by clearer messages; any other text of this file is kept as
      // it was read.
      if (std::string(r.arquivo) == "RetornoErro.txt") {
        if (MensagemErro.find("AUTORIZADA NO PORTAL ECAC PARA O CONTRIBUINTE") != std::string::npos)
          MensagemErro =
              "Acesso negado. O autor do pedido de dados de n\u00e3o tem procura\u00e7\u00e3o autorizada no portal "
              "ecac para o contribuinte.";
        if (MensagemErro.find("Retorno Vazio") != std::string::npos)
          MensagemErro =
              "Retorno Vazio. O Site n\u00e3o retornou nenhum documento dentro dos par\u00e2metros utilizados. "
              "Datas: " +
              FormData(DataIni) + " e " + FormData(DataFim) + ".";
      }
    }
    std::error_code ec;
    // The error code form does not throw, so a file that cannot be removed does not hide the
    // message already set.
    fs::remove(arquivo, ec);
    return false;
  }
  return true;
}

// ---- diagnostics

void TTarefaDownloadComprArrecadController::gravarTesteEcac(const std::string& texto) {
  // Without the marker file nothing is read or written.
  if (!marcadorTestePresente("TESTAR_ECAC.txt")) return;
  const fs::path arquivo = arquivoNaPasta(getPastaProgramaServidor(), "arquivoTeste_ecac.txt");
  plat::TextEncoding codificacao{};
  std::vector<std::string> linhas;
  // The log is read whole and written anew with one more line at its end; when it does not exist
  // yet, the list starts empty.
  if (const auto bytes = plat::readFileBytes(arquivo)) linhas = plat::decodeLines(*bytes, codificacao);
  linhas.push_back(plat::dateTimeToStr(getRelogio().now()) + " | Empresa: " + CodigoEmpresa + " -> " + texto);
  plat::writeFileAtomic(arquivo, plat::encodeLines(linhas, plat::TextEncoding{}));
}

// Shows a question only when the marker file exists, and returns true in either case, so a caller
// has nothing to test.
bool TTarefaDownloadComprArrecadController::perguntarTeste(const std::string& texto) {
  if (!marcadorTestePresente("TESTANDO_ECAC.QD")) return true;
  plat::ui::MessageRequest pedido;
  pedido.title = getDescricao();
  pedido.text = texto;
  pedido.icon = plat::ui::Icon::Question;
  pedido.buttons = plat::ui::Yes | plat::ui::No;
  pedido.defaultButton = plat::ui::Yes;
  // Only a pause for whoever is testing: the answer changes nothing.
  plat::ui::showMessage(pedido);
  return true;
}
