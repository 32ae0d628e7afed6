/*
 * Builds the CT-e request, recognises its answer and files each document of the unpacked batch as
 * XML copies and as a row of the monthly closing table. The base class drives the order:
 * gerarConsulta fills ssAuxiliar, validarXML inspects the answer left in that same string, and
 * processarLote hands the items to percorrerLote, which calls back processarNota. Each of these
 * steps wraps its work in a catch that logs. While documents are filed, a DFeInvalido is absorbed
 * and other failures are rethrown until processarLote turns them into false.
 */
#include "sat/TDistribuicaoSatCte.h"

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "sat/TTarefaWSSatController.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"

namespace {

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

// A value of the document read as a number; one that is none is the
// document's own fault.
double decimalDoDocumento(const std::string& texto) {
  // Only plat::Exception is translated, because falhaDoDocumento tells the document's faults by
  // the DFeInvalido type; other exceptions pass unchanged.
  try {
    return converterTextoParaDouble(texto);
  } catch (const plat::Exception& e) {
    throw DFeInvalido(e.what());
  }
}

// Writes "<name> INI" now and "<name> FIM" on every way out.
struct Etapa {
  // Declared before a step's try block, so the log reads INI, then any "Erro:" line, then FIM,
  // even when the catch rethrows.
  std::string nome;
  explicit Etapa(std::string n) : nome(std::move(n)) { debug(nome + " INI"); }
  ~Etapa() { debug(nome + " FIM"); }
};

}  // namespace

TDistribuicaoSatCte::TDistribuicaoSatCte(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma)
    : TDistribuicaoSat(tarefa) {
  criarConexao(pCte, pastaPrograma);
  definirPastas("Cte\\Arquivos_Importar\\", "DADOSGERAIS\\EFQW\\CTE\\CACHE\\");
  // Makes getTipoTarefaImportacao answer "10023", the task type that decides whether import copies
  // are written.
  ProcessandoCTE = true;
}

void TDistribuicaoSatCte::gerarConsulta() {
  const Etapa etapa("gerarConsulta");
  try {
    gerarConsultaSemCaptura();
  } catch (const std::exception& e) {
    debug(std::string("Erro: ") + e.what());
  }
}

void TDistribuicaoSatCte::gerarConsultaSemCaptura() {
  // The string may still hold the previous answer or the last filed document, so it is emptied
  // before the request is appended piece by piece.
  ssAuxiliar.clear();
  const std::string ns = Conexao ? Conexao->getNamespace() : std::string();
  std::string& s = ssAuxiliar;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  s += "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:dis=\"" + ns + "\">";
  s += "<soap:Header/><soap:Body><dis:cteDownloadContab>";
  s += "<dis:distCTeSC versao=\"1.00\" xmlns:dis=\"" + ns + "\">";
  s += "<dis:tpAmb>1</dis:tpAmb><dis:verAplic>appcliente 2.5</dis:verAplic><dis:cUF>42</dis:cUF>";
  s += inscricaoConsulta();
  s += "<dis:solRel><dis:indXML>1</dis:indXML><dis:indAtor>3</dis:indAtor>";
  // The position asked from: with ultimoNSU at 120 the element reads 120. carregarProximoCancelado
  // may have set it below the highest NSU known to fetch a queued document again.
  s += "<dis:ultNuNSU>" + std::to_string(ultimoNSU) + "</dis:ultNuNSU>";
  s += "</dis:solRel></dis:distCTeSC></dis:cteDownloadContab></soap:Body></soap:Envelope>";
}

bool TDistribuicaoSatCte::validarXML() {
  const Etapa etapa("validarXML");
  try {
    // A plain text search, not a parse: an answer naming the element anywhere passes. Anything
    // else is tried as an HTML error page and refused.
    if (ssAuxiliar.find("retDistCTeSC") != std::string::npos) return true;
    relatarPaginaErro();
  } catch (const std::exception& e) {
    debug(std::string("Erro: ") + e.what());
  }
  return false;
}

bool TDistribuicaoSatCte::processarLote() {
  const Etapa etapa("processarLote");
  try {
    // The item name must stay equal to getNomeItemLote, which chose what the unpacking kept. chCTe
    // is the element that holds the key of an event item.
    return percorrerLote("distCTeSC", "chCTe", "CTE");
  } catch (const std::exception& e) {
    // Failures rethrown by processarNota end here, after leaving the walk before it stores the
    // state row's last NSU.
    debug(std::string("Erro: ") + e.what());
    return false;
  }
}

void TDistribuicaoSatCte::processarNota(plat::xml::Node item) {
  const Etapa etapa("processarNota");
  // Kept outside the try so the catch can name the document; it is still empty when reading the
  // key itself failed.
  std::string chave;
  try {
    chave = obterChaveAcesso(item);
    if (processarNotaSemCaptura(item, chave)) debug("Salvo XML:" + diretorioImportar + chave + ".xml");
  } catch (const std::exception& e) {
    debug("ChaveAcesso: " + chave + " - Erro: " + e.what());
    // A failure around the document (a file that cannot be written, the
    // closing table) would skip it for good once a later NSU is stored: it
    // ends the batch, which is then asked again.
    if (!falhaDoDocumento(e)) throw;
  }
}

bool TDistribuicaoSatCte::processarNotaSemCaptura(plat::xml::Node item, const std::string& chave) {
  const int32_t NSU = lerInteiro(item.attribute("NSU").value_or(std::string()));
  // The queued NSU has now arrived, so it leaves the list whatever becomes of the document; the
  // control file is rewritten only when something was removed.
  if (tsNSUsCancelados.erase(std::to_string(NSU)) != 0) salvarControleCanceladas();
  const plat::xml::Node doc = obterNoDocumento(item);
  // The key becomes part of file names below, so it must be 44 digits before any write.
  if (!doc || !chaveValida(chave)) return false;
  ssAuxiliar = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + doc.toStandaloneString();
  const int32_t data = obterDataDocumento(item);
  if (data == 0) return false;
  if (possuiTarefa(getTipoTarefaImportacao()) && dentroDoPeriodoImportacao(item)) {
    bool cancelado = ListaCancelados.count(chave) != 0;
    // abrirFechamento would create a missing month's table, so existence is asked first; a key
    // already in ListaCancelados needs no lookup.
    if (!cancelado && existeFechamento(data)) {
      abrirFechamento(data);
      cancelado = DSDistribuicao->BuscaKeyBD("Chave", chave, true, false) &&
                  DSDistribuicao->GV("Status").texto() == "Cancelada";
    }
    gravarArquivo(diretorioImportar + chave + (cancelado ? "_CANCELADA.XML" : ".xml"), ssAuxiliar);
  }
  if (!diretorioDoCache.empty()) gravarArquivo(diretorioDoCache + chave + ".xml", ssAuxiliar);
  // Counters and NSU move only after the files and the row are done. If this throws, the NSU is
  // not taken in here, and a repeated download simply replaces the same files.
  salvarParaFechamento(chave, NSU, item, data);
  ++DFesRecebidosNoLote;
  ++contadorDFEs;
  registrarNSU(NSU);
  return true;
}

void TDistribuicaoSatCte::salvarParaFechamento(const std::string& chave, int32_t NSU, plat::xml::Node item,
                                               int32_t data) {
  const Etapa etapa("salvarParaFechamento");
  try {
    salvarParaFechamentoSemCaptura(chave, NSU, item, data);
  } catch (const std::exception& e) {
    // Nothing of the row is written.
    if (DSDistribuicao) {
      // Drops a pending Insert or Edit; a failing Cancel must not hide the original error.
      try {
        DSDistribuicao->Cancel();
      } catch (const std::exception&) {
        // Best effort: the failure itself is told below.
      }
    }
    debug(std::string("Erro: ") + e.what());
    // Only the document's own content leaves it without its row; a closing
    // table that fails ends the batch (see processarNota).
    if (!falhaDoDocumento(e)) throw;
  }
}

void TDistribuicaoSatCte::salvarParaFechamentoSemCaptura(const std::string& chave, int32_t NSU, plat::xml::Node item,
                                                         int32_t data) {
  std::string inscricao;
  std::string nome;
  if (const plat::xml::Node emit = item.findFirst("emit")) {
    inscricao = obterInscricaoParte(emit);
    nome = lerTextoElemento(emit, "xNome");
  }
  // The row names the other party: when the company is the issuer, the recipient replaces it.
  // Without a dest group the issuer's own data stays.
  if (inscricao == inscricaoEmpresa) {
    if (const plat::xml::Node dest = item.findFirst("dest")) {
      inscricao = obterInscricaoParte(dest);
      nome = lerTextoElemento(dest, "xNome");
    }
  }
  abrirFechamento(data);
  if (DSDistribuicao->BuscaKeyBD("Chave", chave, true, true)) {
    // A row already present keeps its NSU, parties and dates; only Status, Valor and Icms are
    // written again.
    DSDistribuicao->Edit();
  } else {
    // Worked out before Insert because it raises when the taker group is missing.
    const std::string tipo = tipoOperacao(item);
    DSDistribuicao->Insert();
    DSDistribuicao->SV("Chave", chave);
    DSDistribuicao->SV("NSU", NSU);
    DSDistribuicao->SV("Tipo", tipo);
    DSDistribuicao->SV("Modelo", "CTe");
    DSDistribuicao->SV("DataEmissao", DataStr(data));
    DSDistribuicao->SV("Numero", lerTextoElemento(item, "nCT"));
    DSDistribuicao->SV("Serie", lerTextoElemento(item, "serie"));
    DSDistribuicao->SV("Nome", nome);
    DSDistribuicao->SV("Inscricao", inscricao);
  }
  // Must come before the value: the Status just set decides whether vPrest is required or Valor
  // stays 0.
  preencherStatus(chave, item);
  double valor = 0;
  if (DSDistribuicao->GV("Status").texto() != "Cancelada") {
    const plat::xml::Node vPrest = item.findFirst("vPrest");
    if (!vPrest) throw DFeInvalido("Documento sem o grupo vPrest.");
    valor = decimalDoDocumento(lerTextoElemento(vPrest, "vTPrest"));
  }
  DSDistribuicao->SV("Valor", valor);
  DSDistribuicao->SV("Icms", obterValorIcms(item));
  DSDistribuicao->Post();
}

std::string TDistribuicaoSatCte::obterChaveAcesso(plat::xml::Node item) {
  if (const auto chave = item.attribute("chAcesso")) return *chave;
  return lerTextoElemento(item, "chCTe");
}

plat::xml::Node TDistribuicaoSatCte::obterNoDocumento(plat::xml::Node item) {
  if (const plat::xml::Node cte = item.findFirst("CTe")) return cte;
  return item.findFirst("eventoCTe");
}

int32_t TDistribuicaoSatCte::obterDataDocumento(plat::xml::Node item) {
  std::string texto = lerTextoElemento(item, "dhEmi");
  if (texto.empty()) texto = lerTextoElemento(item, "dhEvento");
  return texto.empty() ? 0 : dataNumero(texto);
}

std::string TDistribuicaoSatCte::obterInscricaoParte(plat::xml::Node grupo) {
  if (!grupo) return {};
  std::string inscricao = lerTextoElemento(grupo, "CNPJ");
  if (inscricao.empty()) inscricao = lerTextoElemento(grupo, "CPF");
  return inscricao;
}

int32_t TDistribuicaoSatCte::obterCodigoTomador(plat::xml::Node item) {
  for (const char* grupo : {"toma03", "toma3", "toma4"}) {
    if (const plat::xml::Node no = item.findFirst(grupo)) {
      const auto codigo = plat::toInt(lerTextoElemento(no, "toma"));
      // An unreadable code falls back to 3, which obterInscricaoTomador maps to dest.
      return codigo ? *codigo : 3;
    }
  }
  throw DFeInvalido("Documento sem o grupo do tomador.");
}

std::string TDistribuicaoSatCte::obterInscricaoTomador(plat::xml::Node item) {
  static const char* const grupos[] = {"rem", "exped", "receb", "dest", "toma4"};
  const int32_t codigo = obterCodigoTomador(item);
  // Guards the array index: code 1 picks exped, while 7 returns empty.
  if (codigo < 0 || codigo > 4) return {};
  return obterInscricaoParte(item.findFirst(grupos[codigo]));
}

std::string TDistribuicaoSatCte::tipoOperacao(plat::xml::Node item) const {
  const std::string emissor = obterInscricaoParte(item.findFirst("emit"));
  const std::string tomador = obterInscricaoTomador(item);
  // With issuer A and taker B, company B gets "E" and company A gets "S". When A is both, the
  // first test fails and the second gives "S"; a company that is neither gets an empty Tipo.
  if (inscricaoEmpresa == tomador && emissor != tomador) return "E";
  if (inscricaoEmpresa == emissor) return "S";
  return {};
}

void TDistribuicaoSatCte::preencherStatus(const std::string& chave, plat::xml::Node item) {
  // A row already cancelled stays so when its document arrives again.
  const bool cancelada = DSDistribuicao->GV("Status").texto() == "Cancelada" ||
                         lerTextoElemento(item, "descEvento") == "Cancelamento" || ListaCancelados.count(chave) != 0;
  if (cancelada) {
    DSDistribuicao->SV("Status", "Cancelada");
  } else if (lerTextoElemento(item, "tpCTe") == "1") {
    DSDistribuicao->SV("Status", "Doc.Fiscal Complementar");
  } else {
    DSDistribuicao->SV("Status", "Autorizada");
  }
}

double TDistribuicaoSatCte::obterValorIcms(plat::xml::Node item) {
  for (const char* nome : {"vICMS", "vICMSOutraUF", "vTotTrib"}) {
    const std::string texto = lerDecimalXml(item, nome, 2);
    // The first name that yields text wins, even when its value is zero, so later names are not
    // consulted.
    if (!texto.empty()) return decimalDoDocumento(texto);
  }
  return 0;
}
