/*
 * Writes the NF-e request, recognises the answer and files each document of the batch. A document
 * goes to the cache first, then to the import folder if that task and period apply, and last to
 * the closing table of its month. ssAuxiliar is the common buffer: it holds the request, then the
 * text validarXML searches, then the file being written. The date and the direction of a document
 * are worked out the same way for the import name and for the row, so both look at the same
 * monthly table.
 */
#include "sat/TDistribuicaoSatNfe.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "sat/TTarefaWSSatController.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"

namespace {

const char* const declaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
const char* const envelopeSoap12 = "http://www.w3.org/2003/05/soap-envelope";

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

}  // namespace

TDistribuicaoSatNfe::TDistribuicaoSatNfe(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma)
    : TDistribuicaoSat(tarefa) {
  criarConexao(pNfe, pastaPrograma);
  ProcessandoCTE = false;
}

void TDistribuicaoSatNfe::gerarConsulta() {
  const std::string ns = Conexao ? Conexao->getNamespace() : std::string();
  const std::string consulta = getNomeConsulta();
  const std::string operacao = getNomeOperacao();
  std::string& s = ssAuxiliar;
  // The buffer may still hold text from an earlier step, and everything below only appends.
  s.clear();
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  s += std::string("<soap:Envelope xmlns:soap=\"") + envelopeSoap12 + "\" ";
  s += "xmlns:dis=\"" + ns + "\">";
  s += "<soap:Header/>";
  s += "<soap:Body>";
  s += "<dis:" + operacao + ">";
  s += "<dis:pXml>";
  s += "<dis:" + consulta + " versao=\"2.00\" xmlns:dis=\"" + ns + "\">";
  s += "<dis:tpAmb>" + getTpAmb() + "</dis:tpAmb>";
  s += "<dis:verAplic>1.0</dis:verAplic>";
  s += "<dis:cUF>42</dis:cUF>";
  s += inscricaoConsulta();
  s += "<dis:solRel>";
  s += "<dis:indXML>1</dis:indXML>";
  s += "<dis:indAtor>3</dis:indAtor>";
  s += "<dis:ultNuNSU>" + std::to_string(ultimoNSU) + "</dis:ultNuNSU>";
  s += "</dis:solRel>";
  s += "</dis:" + consulta + ">";
  s += "</dis:pXml>";
  s += "</dis:" + operacao + ">";
  s += "</soap:Body>";
  s += "</soap:Envelope>";
}

std::string TDistribuicaoSatNfe::abrirEnvelopeSemPrefixo(bool comCabecalho) {
  const std::string ns = Conexao ? Conexao->getNamespace() : std::string();
  std::string& s = ssAuxiliar;
  s.clear();
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  s += std::string("<soap:Envelope xmlns:soap=\"") + envelopeSoap12 + "\" xmlns=\"" + ns + "\">";
  if (comCabecalho) s += "<soap:Header/>";
  s += "<soap:Body>";
  return ns;
}

bool TDistribuicaoSatNfe::validarXML() {
  // A plain text search: the return element's name anywhere in the buffer counts as an answer,
  // with or without a prefix.
  if (ssAuxiliar.find(getNomeRetorno()) != std::string::npos) {
    debug("Encontrou posi\u00e7\u00e3o de retorno");
    return true;
  }
  debug("N\u00e3o Encontrou posi\u00e7\u00e3o de retorno");
  relatarPaginaErro();
  return false;
}

bool TDistribuicaoSatNfe::processarLote() { return percorrerLote(getNomeConsulta(), "chNFe", getTipoDocumento()); }

void TDistribuicaoSatNfe::processarNota(plat::xml::Node item) {
  const std::string chave = item.attribute("chAcesso").value_or(std::string());
  const int32_t NSU = lerInteiro(item.attribute("NSU").value_or(std::string()));
  // Done before the checks below, so the NSU leaves the list even if the item is then dropped; the
  // control is saved only when something was removed.
  if (tsNSUsCancelados.erase(std::to_string(NSU)) != 0) salvarControleCanceladas();
  const plat::xml::Node nfe = item.findFirst("NFe");
  if (!nfe || !chaveValida(chave)) return;
  ssAuxiliar = std::string(declaracaoUtf8) + "\n" + nfe.toStandaloneString();
  const std::string dhEmi = lerTextoElemento(item, "dhEmi");
  if (dhEmi.empty()) return;
  // A date that is no date would name a month that does not exist.
  const int32_t data = dataDoDocumento(dhEmi);

  // The cache copy first: a document the closing row refuses is still kept.
  if (!diretorioDoCache.empty()) gravarArquivo(diretorioDoCache + chave + ".xml", ssAuxiliar);
  if (possuiTarefa(getTipoTarefaImportacao()) && dentroDoPeriodoImportacao(item)) {
    const Partes partes = lerPartes(item);
    // Uses the same dataFechamento as the row, so the cancelled lookup opens the month where the
    // row would be. The type needs the issuer flag, hence lerPartes first.
    const int32_t dataLinha = dataFechamento(item, tipoOperacao(item, partes.emitente), data);
    const bool cancelado = documentoCancelado(chave, dataLinha);
    gravarArquivo(diretorioImportar + chave + (cancelado ? "_CANCELADA.XML" : ".xml"), ssAuxiliar);
  }
  salvarParaFechamento(chave, NSU, item, data);
  ++DFesRecebidosNoLote;
  ++contadorDFEs;
  registrarNSU(NSU);
  debug("Salvo XML:" + diretorioDoCache + chave + ".xml");
}

TDistribuicaoSatNfe::Partes TDistribuicaoSatNfe::lerPartes(plat::xml::Node item) const {
  Partes p;
  if (const plat::xml::Node emit = item.findFirst("emit")) {
    p.inscricao = lerTextoElemento(emit, "CNPJ");
    if (p.inscricao.empty()) p.inscricao = lerTextoElemento(emit, "CPF");
    p.nome = lerTextoElemento(emit, "xNome");
  }
  // Decided while inscricao still holds the issuer's number; the block below may overwrite it with
  // the recipient's.
  p.emitente = p.inscricao == inscricaoEmpresa;
  if (p.emitente) {
    // Without a dest group the company's own number and name stay and uf remains empty. Only the
    // recipient's UF is read, so "EX" can occur only on documents the company issued.
    if (const plat::xml::Node dest = item.findFirst("dest")) {
      p.nome = lerTextoElemento(dest, "xNome");
      p.inscricao = lerTextoElemento(dest, "CNPJ");
      if (p.inscricao.empty()) p.inscricao = lerTextoElemento(dest, "CPF");
      p.uf = lerTextoElemento(dest, "UF");
      // The lambda takes an unsigned char because toupper is undefined for negative char values.
      std::transform(p.uf.begin(), p.uf.end(), p.uf.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
  }
  return p;
}

std::string TDistribuicaoSatNfe::tipoOperacao(plat::xml::Node item, bool emitente) {
  const std::string texto = lerTextoElemento(item, "tpNF");
  const auto numero = plat::toInt(texto);
  // No direction is assumed for a missing tpNF: the exception leaves before a closing row is
  // opened for editing.
  if (!numero) throw DFeInvalido("'" + texto + "' n\u00e3o \u00e9 um valor inteiro v\u00e1lido");
  if (*numero == 0) return "E";
  return emitente ? "S" : "E";
}

int32_t TDistribuicaoSatNfe::dataFechamento(plat::xml::Node item, const std::string& tipo, int32_t data) {
  // An entry issued on 31 January with a dhSaiEnt of 2 February gives 2 February, and so
  // February's table; an exit with the same dates stays in January.
  if (tipo != "E") return data;
  const std::string dhSaiEnt = lerTextoElemento(item, "dhSaiEnt");
  if (dhSaiEnt.empty()) return data;
  return dataDoDocumento(dhSaiEnt);
}

bool TDistribuicaoSatNfe::documentoCancelado(const std::string& chave, int32_t data) {
  // The run's own list is asked first, as it needs no table; a month without a table is answered
  // next, before anything is opened.
  if (ListaCancelados.count(chave) != 0) return true;
  if (!existeFechamento(data)) return false;
  abrirFechamento(data);
  return DSDistribuicao->BuscaKeyBD("Chave", chave, true, false) && DSDistribuicao->GV("Status").texto() == "Cancelada";
}

void TDistribuicaoSatNfe::salvarParaFechamento(const std::string& chave, int32_t NSU, plat::xml::Node item,
                                               int32_t data) {
  Partes p = lerPartes(item);
  // A recipient abroad has no Brazilian registration to check, so "EX" passes here and the field
  // is cleared further down.
  if (!validarCpfCnpj(p.inscricao) && p.uf != "EX") {
    erro(cabecalhoLog + " Documento com chave \"" + chave + "\", possui uma Inscri\u00e7\u00e3o Federal \"" +
             p.inscricao + "\" inv\u00e1lida e n\u00e3o ser\u00e1 considerada no fechamento.",
         "Distribui\u00e7\u00e3o SAT");
    return;
  }
  if (p.uf == "EX") p.inscricao.clear();
  const std::string tipo = tipoOperacao(item, p.emitente);
  // From here on data is the closing date, which selects the table and is also written to
  // DataEmissao.
  data = dataFechamento(item, tipo, data);
  abrirFechamento(data);
  if (DSDistribuicao->BuscaKeyBD("Chave", chave, true, false)) {
    DSDistribuicao->Edit();
  } else {
    DSDistribuicao->Insert();
  }
  DSDistribuicao->SV("Chave", chave);
  DSDistribuicao->SV("NSU", NSU);
  DSDistribuicao->SV("Tipo", tipo);
  DSDistribuicao->SV("Modelo", getTipoDocumento());
  DSDistribuicao->SV("DataEmissao", DataStr(data));
  DSDistribuicao->SV("Numero", lerTextoElemento(item, "nNF"));
  DSDistribuicao->SV("Serie", lerTextoElemento(item, "serie"));
  DSDistribuicao->SV("Nome", p.nome);
  DSDistribuicao->SV("Inscricao", p.inscricao);
  // Must run after Edit or Insert and before Post, and before anything else sets Status, because
  // it reads the Status the row already has.
  preencherSituacaoValores(item);
  DSDistribuicao->Post();
}

void TDistribuicaoSatNfe::preencherSituacaoValores(plat::xml::Node item) {
  const std::string chave = item.attribute("chAcesso").value_or(std::string());
  // The row being edited still holds its earlier Status: a cancelled
  // document stays cancelled when it arrives again.
  if (DSDistribuicao->GV("Status").texto() == "Cancelada" || ListaCancelados.count(chave) != 0) {
    DSDistribuicao->SV("Status", "Cancelada");
    DSDistribuicao->SV("Valor", 0.0);
    return;
  }
  DSDistribuicao->SV("Valor", lerTextoElemento(item, "vNF"));
  const plat::xml::Node icmsTot = item.findFirst("ICMSTot");
  DSDistribuicao->SV("Icms", icmsTot ? lerDecimalXml(icmsTot, "vICMS", 2) : std::string());
  // Looks for the words anywhere in xMotivo, so a longer text that merely contains them also
  // counts.
  const bool denegado = lerTextoElemento(item, "xMotivo").find("Uso Denegado") != std::string::npos;
  DSDistribuicao->SV("Status", denegado ? "Uso Denegado" : "Autorizada");
}
