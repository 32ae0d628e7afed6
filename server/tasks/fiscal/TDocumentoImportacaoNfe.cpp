// One document's import files: the document's face, which hands each call
// to its inside; the per-document step that fills the record streams in the
// file's order, the split of a document into one file per CFOP of its items,
// and the document's own look-ups (its month's enrolment, the NCM
// conversions, the goods totals per NCM).
#include <map>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"
#include "server/tasks/fiscal/FormatoNfe.h"
#include "server/tasks/fiscal/GrupoIcms.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfe.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

// Just under one centavo: 0.01 counts as an amount, while zero or a floating-point residue does
// not.
constexpr double kLimite = 0.0099;
// Product code stamped on the items of a part's copy that belong to another CFOP.
constexpr const char* kForaDoDesmembramento = "FORADESM";

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }
double valor(const plat::xml::Node& no, std::string_view nome) { return converterTextoParaDouble(ler(no, nome)); }
// Text that is empty or not a number gives 0 instead of failing.
int32_t inteiro(const std::string& texto) { return plat::toInt(plat::trim(texto)).value_or(0); }

constexpr auto elemento = &TDocumentoImportacaoNfeRegistros::elementoDocumento;

constexpr auto inscricaoDe = &TTarefaImportacaoNfe::inscricaoParte;

// A part's totals, summed over its own items.
struct TotaisParte {
  double vProd = 0, vServ = 0, vBC = 0, vICMS = 0, vBCST = 0, vST = 0, vFrete = 0, vSeg = 0, vDesc = 0, vIPI = 0,
         vIPIDevol = 0, vOutro = 0, vNF = 0;
};

// Sets the element of the totals group, adding it when the group lacks it.
void definirTotal(plat::xml::Node grupo, std::string_view nome, double v) {
  // A document without the totals group is left without it; only elements inside an existing group
  // are added.
  if (!grupo) return;
  const std::string texto = TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(v);
  if (plat::xml::Node e = grupo.child(nome))
    e.setText(texto);
  else
    grupo.appendChild(nome, texto);
}

}  // namespace

TDocumentoImportacaoNfe::TDocumentoImportacaoNfe(TTarefaImportacaoNfe& tarefa)
    : Registros(std::make_unique<TDocumentoImportacaoNfeRegistros>(tarefa)) {}

TDocumentoImportacaoNfe::~TDocumentoImportacaoNfe() = default;

void TDocumentoImportacaoNfe::setDocumento(std::unique_ptr<plat::xml::Document> documento) {
  Registros->Documento = std::move(documento);
}

void TDocumentoImportacaoNfe::definirNaturezaEEntrada(const std::string& emitente) {
  Registros->definirNaturezaEEntrada(emitente);
}

void TDocumentoImportacaoNfe::setAnoMes(uint32_t anoMes) { Registros->setAnoMes(anoMes); }

void TDocumentoImportacaoNfe::carregarEnquadramentoSimplesNacional() {
  Registros->carregarEnquadramentoSimplesNacional();
}

std::vector<std::string> TDocumentoImportacaoNfe::desmembrarDocumentoPorCfop(bool cancelado) {
  return Registros->desmembrarDocumentoPorCfop(cancelado);
}

TDocumentoImportacaoNfeRegistros::TDocumentoImportacaoNfeRegistros(TTarefaImportacaoNfe& tarefa) : Tarefa(tarefa) {}

TDocumentoImportacaoNfeRegistros::~TDocumentoImportacaoNfeRegistros() = default;

bool TDocumentoImportacaoNfeRegistros::isEntrada() const { return Tarefa.Parametros.getEntrada(); }

// Derives the tax flags of the link search from the document's totals groups. It has to run before
// the history is selected, and for a split document it sees the totals already recomputed for the
// part.
void TDocumentoImportacaoNfeRegistros::definirTributosDocumento() {
  const plat::xml::Document* doc = Documento.get();
  const plat::xml::Node tot = elemento(doc, "ICMSTot");
  const plat::xml::Node transp = elemento(doc, "transp");
  const plat::xml::Node ret = elemento(doc, "retTrib");
  const plat::xml::Node issqn = elemento(doc, "ISSQNtot");
  // True as soon as one of the named elements exceeds kLimite; the values are not added together,
  // so several amounts below the limit do not raise a flag.
  const auto acima = [](const plat::xml::Node& no, std::initializer_list<std::string_view> nomes) {
    for (std::string_view n : nomes)
      if (valor(no, n) > kLimite) return true;
    return false;
  };
  Tarefa.Parametros.setIcmsSubstituicao(acima(tot, {"vBCST", "vST"}) ||
                                        acima(transp, {"vBCRet", "pICMSRet", "vICMSRet"}));
  Tarefa.Parametros.setIpi(acima(tot, {"vIPI"}));
  // One flag covers both contributions: a COFINS amount alone, or one withheld in retTrib, sets it
  // just as PIS does.
  Tarefa.Parametros.setPis(acima(tot, {"vPIS", "vCOFINS"}) || acima(ret, {"vRetPIS", "vRetCOFINS"}) ||
                           acima(issqn, {"vPIS", "vCOFINS"}));
  Tarefa.Parametros.setIss(acima(issqn, {"vBC", "vISS"}));
  Tarefa.Parametros.setExclusaoDiefDime(valor(issqn, "vISS") != 0 || acima(tot, {"vIPI"}));
}

// The party involved is the other side of the document: the recipient when the company issued it,
// otherwise the emitter.
void TDocumentoImportacaoNfeRegistros::definirInscricaoEnvolvido() {
  const std::string emitente = inscricaoDe(elemento(Documento.get(), "emit"));
  InscricaoEnvolvido =
      emitente == Tarefa.getInscricaoEmpresa() ? inscricaoDe(elemento(Documento.get(), "dest")) : emitente;
  Tarefa.Parametros.setInscricao(InscricaoEnvolvido);
}

void TDocumentoImportacaoNfeRegistros::definirIndicadorDoEmitente() {
  IndicadorDoEmitente =
      inscricaoDe(elemento(Documento.get(), "emit")) == Tarefa.getInscricaoEmpresa() ? iePropria : ieTerceiros;
}

// Loads the raw history record for the code in Historico, which must be chosen first. The buffer
// is emptied beforehand, so a code that is not found leaves an empty record and not the one of an
// earlier part. A missing task folder throws.
void TDocumentoImportacaoNfeRegistros::carregarHistorico() {
  stHistorico.clear();
  const std::string pasta = caminhoLocalDesktop(Tarefa.getDiretorioPrincipalDaTarefa()).string();
  if (pasta.empty()) throw plat::Exception("Pasta n\u00e3o encontrada: " + Tarefa.getDiretorioPrincipalDaTarefa());
  Tarefa.abrirParaConsulta(Tarefa.DSHistoricos, pasta + "/");
  if (Tarefa.DSHistoricos.BuscaKeyBD("Codigo", std::to_string(Historico), true, false))
    stHistorico = bufferRegistro(Tarefa.DSHistoricos);
}

// Builds one import file from the current Documento. The link parameters come first because the
// history depends on them, then the items, and only then are the collected streams joined in file
// order. Returns false when an item abandoned the document; Arquivo is then not a complete file.
bool TDocumentoImportacaoNfeRegistros::gerarArquivoImportacao(bool cancelado) {
  QuantidadeRegistros = 0;
  definirTributosDocumento();
  definirInscricaoEnvolvido();
  definirIndicadorDoEmitente();
  selecionarHistoricoDocumento();
  // A missing link is reported but does not stop the conversion, which goes on with history code
  // 0.
  if (Historico == 0) {
    const std::string chave = chaveAcessoNfe(elemento(Documento.get(), "infNFe"));
    Tarefa.postarErro(
        "N\u00e3o foi encontrado nenhum registro de V\u00ednculos (CFOP X Hist\u00f3ricos) para o CFOP: " +
        std::to_string(Tarefa.Parametros.getCfop()) +
        ", ou qualquer outro CFOP do documento do Documento com Chave: " + chave);
  }
  carregarHistorico();
  processarItens(cancelado);
  // An item whose product could not be resolved abandons the document: a
  // file without it would book the document short.
  if (CancelarConversaoArquivo) return false;
  gerarRegistroC195();
  gerarRegistrosC197();
  // Sets ValorFunrural, which gerarRegistro300 reads further down; that record is left out while
  // the value is below one centavo.
  calcularValorFunrural();

  gerarRegistro0000();
  gerarRegistro0150();
  // Units, items and natures are gathered in streams of their own, so each kind forms one block
  // here even though the items that need them are handled one after another.
  Arquivo += Unidades + Itens + Naturezas;
  gerarRegistroC110(cancelado);
  Arquivo += TabelaInformacaoComplementar + Observacoes;
  gerarRegistroC100(cancelado);
  gerarRegistroC101();
  Arquivo +=
      InformacaoComplementarDocumentos + InformacaoComplementarNotaFiscal + DetalhamentoItens + ObservacoesLancamentos;
  gerarRegistrosSimplesNacional(cancelado);
  gerarRegistro300();
  gerarRegistro600(cancelado);
  gerarRegistro900Rtc();
  // Has to stay last: it writes the record count, which the counted records before it must already
  // have raised.
  gerarRegistro9999();
  return true;
}

// Empties the text streams and the item and unit lists between the parts of a split document. The
// writers append, so text left here would appear again in the next part's file.
void TDocumentoImportacaoNfeRegistros::limparFluxos() {
  for (std::string* f :
       {&Arquivo, &DetalhamentoItens, &Itens, &Unidades, &Naturezas, &Observacoes, &TabelaInformacaoComplementar,
        &InformacaoComplementarDocumentos, &InformacaoComplementarNotaFiscal, &ObservacoesLancamentos, &Duplicatas})
    f->clear();
  ListaItens.clear();
  ListaUnidades.clear();
}

// Makes entry items that lead to the same booking share one CFOP, so that they end in one part.
// Exits are left alone. It works on Documento itself and must run before the copies are made,
// since they are grouped by the rewritten CFOPs.
void TDocumentoImportacaoNfeRegistros::unificarCfopsEntrada() {
  if (!isEntrada() || !Documento) return;
  std::map<std::string, std::string> cfopDaChave;
  for (plat::xml::Node item : TTarefaImportacaoNfe::itensDocumento(Documento->root().findFirst("det"))) {
    const std::string cfop = ler(item, "CFOP");
    Tarefa.Parametros.setCfop(static_cast<int16_t>(inteiro(cfop)));
    Tarefa.Parametros.setNcm(ler(item, "NCM"));
    Tarefa.Parametros.setCst(ler(grupoIcms(item), "CST"));
    const int32_t historico = Tarefa.VinculoImportacaoDocumento.selecionarHistorico();
    // The key takes the CFOP as Parametros holds it after the search, with the history code. If
    // items with 5101 and 5102 both end at 1102|7, the first keeps 5101 and the second is
    // rewritten to 5101.
    const std::string chave = std::to_string(Tarefa.Parametros.getCfop()) + "|" + std::to_string(historico);
    const auto [it, novo] = cfopDaChave.emplace(chave, cfop);
    if (!novo)
      if (plat::xml::Node c = item.findFirst("CFOP")) c.setText(it->second);
  }
}

// Turns a full copy of the document into the part for one CFOP: items of other CFOPs are marked,
// and the totals groups are rewritten from the remaining items. The writers that read ICMSTot then
// find the part's amounts, not the whole document's.
void TDocumentoImportacaoNfeRegistros::recalcularTotaisParte(const std::string& cfop) {
  TotaisParte t;
  const plat::xml::Node infNFe = elemento(Documento.get(), "infNFe");
  for (plat::xml::Node item : TTarefaImportacaoNfe::itensDocumento(infNFe ? infNFe.child("det") : plat::xml::Node())) {
    // Items of other CFOPs stay in the copy under the marker code and add nothing to the totals.
    if (ler(item, "CFOP") != cfop) {
      if (plat::xml::Node c = item.findFirst("cProd")) c.setText(kForaDoDesmembramento);
      continue;
    }
    const plat::xml::Node icms = grupoIcms(item);
    // An item with an ISSQN group is a service: its vProd goes to vServ and not to the goods
    // total, but still counts in vNF.
    const bool servico = static_cast<bool>(item.findFirst("ISSQN"));
    const double vProd = valor(item, "vProd");
    (servico ? t.vServ : t.vProd) += vProd;
    t.vBC += valor(icms, "vBC");
    t.vICMS += valor(icms, "vICMS");
    t.vBCST += valor(icms, "vBCST");
    const double st = valor(icms, "vICMSST");
    t.vST += st;
    const double frete = getValorRateadoItem(item, "vFrete"), seguro = getValorRateadoItem(item, "vSeg"),
                 desconto = getValorRateadoItem(item, "vDesc"), outros = getValorRateadoItem(item, "vOutro");
    t.vFrete += frete;
    t.vSeg += seguro;
    t.vDesc += desconto;
    t.vOutro += outros;
    const double ipi = valor(item.findFirst("IPI"), "vIPI"), devolvido = valor(item, "vIPIDevol");
    t.vIPI += ipi;
    t.vIPIDevol += devolvido;
    // ICMS is not added, being already inside the product price. With vProd 100, ST 10, IPI 5,
    // freight 8 and discount 3, the item adds 120.
    t.vNF += st + devolvido + ipi + vProd + outros + frete + seguro - desconto;
  }
  const plat::xml::Node tot = elemento(Documento.get(), "ICMSTot");
  for (const auto& [nome, v] : {std::pair{"vProd", t.vProd},
                                {"vBC", t.vBC},
                                {"vICMS", t.vICMS},
                                {"vBCST", t.vBCST},
                                {"vST", t.vST},
                                {"vFrete", t.vFrete},
                                {"vSeg", t.vSeg},
                                {"vDesc", t.vDesc},
                                {"vIPI", t.vIPI},
                                {"vIPIDevol", t.vIPIDevol},
                                {"vNF", arredondar(t.vNF)},
                                {"vOutro", t.vOutro}})
    definirTotal(tot, nome, v);
  if (plat::xml::Node issqn = elemento(Documento.get(), "ISSQNtot")) definirTotal(issqn, "vServ", t.vServ);
}

// Returns one text for an unsplit document, or one per CFOP. The split applies when the company is
// in the Simples Nacional or its setting asks for it, so the enrolment must be loaded before this
// call.
std::vector<std::string> TDocumentoImportacaoNfeRegistros::desmembrarDocumentoPorCfop(bool cancelado) {
  std::vector<std::string> arquivos;
  if (!EmpresaEnquadradaNoSimplesNacional && !Tarefa.ConfiguracoesInterligacao.getDesmembrarPorCfop()) {
    if (gerarArquivoImportacao(cancelado)) arquivos.push_back(textoArquivoImportacao());
    return arquivos;
  }
  unificarCfopsEntrada();

  // These flags are gathered over all items before the split, so each part works with the same
  // answers: one item with a discount above the limit sets DescontoNosItens for the parts without
  // any discount too.
  DescontoNosItens = OutrosValoresNosItens = FreteNosItens = SeguroNosItens = false;
  ListaDesmembramentoCfop.clear();
  for (const plat::xml::Node& item : TTarefaImportacaoNfe::itensDocumento(Documento->root().findFirst("det"))) {
    const std::string cfop = ler(item, "CFOP");
    // Each CFOP gets a copy of the whole document, not just of its items; recalcularTotaisParte
    // narrows it later. An item without a CFOP starts no part.
    if (!cfop.empty() && !ListaDesmembramentoCfop.contains(cfop))
      ListaDesmembramentoCfop.emplace(cfop, std::make_unique<plat::xml::Document>(Documento->copy()));
    DescontoNosItens = DescontoNosItens || valor(item, "vDesc") > kLimite;
    OutrosValoresNosItens = OutrosValoresNosItens || valor(item, "vOutro") > kLimite;
    FreteNosItens = FreteNosItens || valor(item, "vFrete") > kLimite;
    SeguroNosItens = SeguroNosItens || valor(item, "vSeg") > kLimite;
  }
  if (ListaDesmembramentoCfop.empty()) return arquivos;
  // With a single CFOP the file is made from the document itself and its own totals stand, so the
  // copy is dropped without being recomputed.
  if (ListaDesmembramentoCfop.size() == 1) {
    ListaDesmembramentoCfop.clear();
    if (gerarArquivoImportacao(cancelado)) arquivos.push_back(textoArquivoImportacao());
    return arquivos;
  }

  // Every part is built before any is kept: a part abandoned leaves the
  // whole document for a later run, and no part is then booked twice.
  std::unique_ptr<plat::xml::Document> original = std::move(Documento);
  for (auto& [cfop, copia] : ListaDesmembramentoCfop) {
    Documento = std::move(copia);
    // Must precede the conversion, which takes its tax flags and amounts from these totals.
    recalcularTotaisParte(cfop);

    const bool convertido = gerarArquivoImportacao(cancelado);
    if (convertido) arquivos.push_back(textoArquivoImportacao());
    limparFluxos();
    // One abandoned part discards the texts already built and ends the loop, so the caller
    // receives either all parts or none.
    if (!convertido) {
      arquivos.clear();
      break;
    }
  }
  ListaDesmembramentoCfop.clear();
  // The parts took the place of Documento in turn; the parsed document goes back once they are
  // done.
  Documento = std::move(original);
  return arquivos;
}

void TDocumentoImportacaoNfeRegistros::definirNaturezaEEntrada(const std::string& emitente) {
  const plat::xml::Node raiz = Documento->root();
  const plat::xml::Node ide = raiz.findFirst("ide");
  Tarefa.Parametros.setNaturezaOperacao(ler(ide, "natOp"));
  const bool daEmpresa = emitente == Tarefa.getInscricaoEmpresa();
  Tarefa.Parametros.setUf(ler(raiz.findFirst(daEmpresa ? "dest" : "emit"), "UF"));
  // A document issued by someone else is an entry whatever its tpNF says. One issued by the
  // company is an entry only with tpNF 0, so its own note with tpNF 1 is an exit.
  Tarefa.Parametros.setEntrada(!daEmpresa || ler(ide, "tpNF") == "0");
  Tarefa.Parametros.setFormaPagamento(obterIndicadorPagamento());
}

// Reads the enrolment once per month and keeps it in the task for later documents. A month whose
// file is not found keeps its default entry and is not looked up again. AnoMes must be set before
// the call.
void TDocumentoImportacaoNfeRegistros::carregarEnquadramentoSimplesNacional() {
  auto [lido, novo] = Tarefa.EnquadramentosEmpresa.try_emplace(AnoMes);
  if (novo) {
    const std::string arquivo = caminhoLocalDesktop(Tarefa.DiretorioExplicito + "EQSMPND.QD").string();
    if (!arquivo.empty()) lido->second = lerEnquadramentoSimplesNacional(arquivo, AnoMes);
  }
  const EnquadramentoEmpresa& e = lido->second;
  EmpresaEnquadradaNoSimplesNacional = e.simplesNacional;
  EmpresaEnquadradaNoMei = e.mei;
}

std::string TDocumentoImportacaoNfeRegistros::normalizarNcm(const std::string& ncm) {
  return ncm == "00" ? "00000000" : ncm;
}

TTotalizadorNcmSimplesNacional& TDocumentoImportacaoNfeRegistros::obterTotalizadorNcm() {
  auto [it, novo] = ListaTotalizadoresNcmSimplesNacional.try_emplace(Ncm);
  if (novo) it->second.setNcm(Ncm);
  return it->second;
}

// Searches the conversion by scheme and NCM, trying the other length of the code when the first
// search fails: 12345678 is retried as 1234567800, and 1234567800 as 12345678. The change is made
// to the member Ncm, so later steps see the altered code, even when the second search fails too.
bool TDocumentoImportacaoNfeRegistros::buscarConversaoNcmPisCofins() {
  QWDataSource& ds = Tarefa.DSConversaoNcmTabelasPisCofins;
  Tarefa.abrirParaConsulta(ds, Tarefa.getPastaDadosGerais());
  const std::string esquema = std::to_string(Tarefa.ConfiguracoesInterligacao.getCodigoConversaoNcmTabelas()) + ";";
  const auto buscar = [&] {
    const bool achou = ds.BuscaKeyBD("CodigoEsquemaNcm", esquema + Ncm, true, false);
    // Filled after each search, found or not, so the buffer says nothing about success; rely on
    // the returned value.
    stConversaoNcmPC = bufferRegistro(ds);
    return achou;
  };
  if (buscar()) return true;
  if (Ncm.size() == 8)
    Ncm += "00";
  else if (Ncm.size() == 10 && Ncm.compare(8, 2, "00") == 0)
    Ncm.resize(8);
  return buscar();
}

void TDocumentoImportacaoNfeRegistros::acumularTotalizadorNcm(const plat::xml::Node& item) {
  if (Ncm.empty()) return;
  // Only an NCM with conversion rows gets a totalizer. If no item has one, the list stays empty
  // and gerarRegistrosSimplesNacional works from the history's settings instead.
  if (Tarefa.linhasConversaoSimplesNacional(Ncm).empty()) return;
  TTotalizadorNcmSimplesNacional& total = obterTotalizadorNcm();
  total.setValor(total.getValor() + converterTextoParaDouble(lerDecimalXml(item, "vProd", 2)));
}
