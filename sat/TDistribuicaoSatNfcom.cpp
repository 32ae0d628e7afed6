/*
 * Asks the NFCom service for documents and files what comes back. The request is built in
 * ssAuxiliar; when a batch is walked, processarLote hands each item to one of three handlers, and
 * the same ssAuxiliar then carries the XML text being written to disk. Documents pass through
 * cache, import folder and closing row in that order, while events give a row, a cache file and,
 * for a cancellation, a mark on the document's row. The NSU registration and the two counters are
 * shared by all three handlers.
 */
#include "sat/TDistribuicaoSatNfcom.h"

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"

namespace {

const char* const declaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// This kind's messages are titled without the cedilla.
const char* const tituloNfcom = "Distribuicao SAT";
constexpr int32_t cancelamento = 110111;

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

}  // namespace

TDistribuicaoSatNfcom::TDistribuicaoSatNfcom(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma)
    : TDistribuicaoSatNfe(tarefa, pastaPrograma) {
  // The base constructor has already created the connection for pNfe; the settings and folders are
  // replaced here, after it.
  Conexao->setConfiguracoesSoap(pNfcom);
  definirPastas("Nfcom\\Arquivos_Importar\\", "DADOSGERAIS\\EFQW\\NFCOM\\CACHE\\");
  // The NSUs queued for download again are the NF-e family's and CT-e's
  // (the company's one list): an NFCom run neither asks for them at its own
  // service nor takes them off the list.
  tsNSUsCancelados.clear();
}

void TDistribuicaoSatNfcom::gerarConsulta() {
  const std::string ns = abrirEnvelopeSemPrefixo(false);
  const std::string operacao = getNomeOperacao();
  const std::string consulta = getNomeConsulta();
  std::string& s = ssAuxiliar;
  s += "<" + operacao + ">";
  s += "<" + consulta + " versao=\"1.00\" xmlns=\"" + ns + "\">";
  s += "<tpAmb>1</tpAmb><verAplic>QW 1.0</verAplic><cUF>42</cUF>";
  s += inscricaoConsulta("");
  s += "<solRel><indXML>1</indXML><indAtor>9</indAtor><ultNuNSU>" + std::to_string(ultimoNSU) + "</ultNuNSU></solRel>";
  s += "</" + consulta + "></" + operacao + "></soap:Body></soap:Envelope>";
}

std::string TDistribuicaoSatNfcom::lerAtributo(plat::xml::Node no, std::string_view nome) {
  return no ? no.attribute(nome).value_or(std::string()) : std::string();
}

std::string TDistribuicaoSatNfcom::obterInscricaoParte(plat::xml::Node parte) {
  if (!parte) return {};
  std::string inscricao = lerTextoElemento(parte, "CNPJ");
  return inscricao.empty() ? lerTextoElemento(parte, "CPF") : inscricao;
}

std::string TDistribuicaoSatNfcom::tipoOperacao(const std::string& inscricao) const {
  return inscricao == inscricaoEmpresa ? "S" : "E";
}

bool TDistribuicaoSatNfcom::processarLote() {
  // The issuer's free text stays: NFCom items are filed as received.
  return percorrerItens(getTipoDocumento(), false, [this](plat::xml::Node item) {
    // The document element is looked for first, so an item holding both kinds would be filed as a
    // document.
    if (item.findFirst("NFComProc")) {
      processarNota(item);
    } else if (item.findFirst("procEventoNFCom")) {
      processarEventoNfcom(item);
    } else {
      contarItemSemDocumento(item);
    }
  });
}

void TDistribuicaoSatNfcom::contarItemSemDocumento(plat::xml::Node item) {
  registrarNSU(lerInteiro(lerAtributo(item, "NSU")));
  ++DFesRecebidosNoLote;
  ++contadorDFEs;
}

void TDistribuicaoSatNfcom::processarNota(plat::xml::Node item) {
  const std::string chave = lerAtributo(item, "chAcesso");
  const int32_t NSU = lerInteiro(lerAtributo(item, "NSU"));
  // The key names the files: only 44 digits reach a folder.
  if (!chaveValida(chave)) return;
  const plat::xml::Node doc = item.findFirst("NFComProc");
  if (!doc) return;
  const std::string dhEmi = lerTextoElemento(item, "dhEmi");
  if (dhEmi.empty()) return;
  ssAuxiliar = std::string(declaracaoUtf8) + "\n" + doc.toStandaloneString();

  if (!diretorioDoCache.empty()) gravarArquivo(diretorioDoCache + chave + ".xml", ssAuxiliar);
  // A date that is no date has no import period and no month: the document
  // keeps its cache copy only, and the batch goes on.
  const auto data = lerDataIso(dhEmi);
  if (!data) {
    debug("Data de emiss\u00e3o inv\u00e1lida NFCom:" + chave);
    return;
  }
  // Both conditions are needed: without the import task, or with a date outside the import period,
  // the document stays in the cache and still goes on to its closing row.
  if (possuiTarefa(getTipoTarefaImportacao()) && dentroDoPeriodoImportacao(item))
    gravarArquivo(diretorioImportar + chave + ".xml", ssAuxiliar);
  salvarParaFechamento(chave, NSU, item, *data);
  ++DFesRecebidosNoLote;
  ++contadorDFEs;
  registrarNSU(NSU);
  debug("Salvo XML NFCom:" + diretorioDoCache + chave + ".xml");
}

void TDistribuicaoSatNfcom::processarEventoNfcom(plat::xml::Node item) {
  const int32_t NSU = lerInteiro(lerAtributo(item, "NSU"));
  // Registered before any return below, so an event that cannot be parsed or has an unusable key
  // still has its NSU taken in; the counters, by contrast, move only once it is filed.
  registrarNSU(NSU);
  const plat::xml::Node ev = item.findFirst("procEventoNFCom");
  if (!ev) return;
  ssAuxiliar = std::string(declaracaoUtf8) + "\n" + ev.toStandaloneString();
  try {
    // Parsed into domEvento so that the searches below see the event alone and not the rest of the
    // batch item. A parse failure is reported with the NSU and ends this item only, because the
    // exception is caught here.
    domEvento = plat::xml::Document::parse(ssAuxiliar);
  } catch (const std::exception& e) {
    erro(cabecalhoLog + "Erro carregando Evento NFCom. NSU:" + std::to_string(NSU) + " Erro:" + e.what(), tituloNfcom);
    return;
  }
  std::string chave = lerTextoElemento(*domEvento, "chNFCom");
  // The key inside the event wins; the item's chAcesso is used only when chNFCom is empty.
  if (chave.empty()) chave = lerAtributo(item, "chAcesso");
  if (!chaveValida(chave)) return;
  const int32_t tipo = lerInteiro(lerTextoElemento(*domEvento, "tpEvento"));
  registrarEventoNfcom(chave, *domEvento, tipo, NSU);
  // The NSU is part of the name so that two events of one key, say NSU 70 and 71, do not overwrite
  // each other.
  if (!diretorioDoCache.empty())
    gravarArquivo(diretorioDoCache + "Evento_" + chave + "_" + std::to_string(NSU) + ".xml", ssAuxiliar);
  ++DFesRecebidosNoLote;
  ++contadorDFEs;
  if (tipo == cancelamento) marcarCanceladaFechamento(chave, domEvento->root());
}

void TDistribuicaoSatNfcom::registrarEventoNfcom(const std::string& chave, const plat::xml::Document& evento,
                                                 int32_t tipo, int32_t NSU) {
  inserirLinhaEvento(chave, evento.root(), tipo, NSU, "NFCom");
}

void TDistribuicaoSatNfcom::salvarParaFechamento(const std::string& chave, int32_t NSU, plat::xml::Node item,
                                                 int32_t data) {
  const plat::xml::Node emit = item.findFirst("emit");
  const plat::xml::Node dest = item.findFirst("dest");
  const std::string emissor = obterInscricaoParte(emit);
  std::string inscricao = emissor;
  std::string nome = lerTextoElemento(emit, "xNome");
  // The row shows the other party. When the company issued the document the recipient replaces it;
  // without a dest group the company's own number and name remain.
  if (emissor == inscricaoEmpresa && dest) {
    inscricao = obterInscricaoParte(dest);
    nome = lerTextoElemento(dest, "xNome");
  }
  // Checked before the table is opened, so a refused document leaves no row; processarNota still
  // goes on to count it and register its NSU.
  if (!validarCpfCnpj(inscricao)) {
    erro(cabecalhoLog + " NFCom com chave \"" + chave + "\" possui inscricao federal invalida \"" + inscricao + "\".",
         tituloNfcom);
    return;
  }
  abrirFechamento(data);
  if (DSDistribuicao->BuscaKeyBD("Chave", chave, true, true)) {
    DSDistribuicao->Edit();
  } else {
    DSDistribuicao->Insert();
  }
  DSDistribuicao->SV("Chave", chave);
  DSDistribuicao->SV("NSU", NSU);
  // Takes emissor, not inscricao, which may already hold the recipient: for a document the company
  // issued to another party, passing inscricao would give "E" instead of "S".
  DSDistribuicao->SV("Tipo", tipoOperacao(emissor));
  DSDistribuicao->SV("Modelo", "NFCom");
  DSDistribuicao->SV("DataEmissao", DataStr(data));
  DSDistribuicao->SV("Numero", lerTextoElemento(item, "nNF"));
  DSDistribuicao->SV("Serie", lerTextoElemento(item, "serie"));
  DSDistribuicao->SV("Nome", nome);
  DSDistribuicao->SV("Inscricao", inscricao);
  DSDistribuicao->SV("Valor", lerTextoElemento(item, "vNF"));
  DSDistribuicao->SV("Status", "Autorizada");
  DSDistribuicao->Post();
}
