// The NF-e import's nature (0400), information (0450) and observation (0460)
// records, the observations of the document (C195) and the ICMS adjustments
// (C197) of Santa Catarina companies.
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/GrupoIcms.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

using plat::xml::Node;

constexpr double kLimite = 0.0099;

std::string ler(const Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }
double valor(const Node& no, std::string_view nome) { return converterTextoParaDouble(ler(no, nome)); }
int32_t inteiro(const std::string& texto) { return plat::toInt(plat::trim(texto)).value_or(0); }

bool umDe(int32_t v, std::initializer_list<int32_t> lista) {
  for (const int32_t x : lista)
    if (v == x) return true;
  return false;
}

}  // namespace

// dest serves as a guard alone: without the group nothing is written. codigo must be the one
// processarItens also passes to gerarRegistroC170 for the item.
void TDocumentoImportacaoNfeRegistros::gerarRegistro0400(const Node& dest, const std::string& codigo) {
  if (!dest) return;
  escreverCampo("0400", Naturezas);
  escreverCampo(codigo, Naturezas);
  escreverCampo("Revenda consumidor final", Naturezas);
  encerrarRegistro(Naturezas);
}

// Declares the fixed observation code DIFAL, which gerarRegistroC195Difal then refers to; the two
// texts must stay equal.
void TDocumentoImportacaoNfeRegistros::gerarRegistro0460Difal(const Node& dest) {
  if (!dest) return;
  incrementarQuantidadeRegistros();
  escreverCampo("0460", Observacoes);
  escreverCampo("DIFAL", Observacoes);
  escreverCampo("PARTILHA DE ICMS", Observacoes);
  encerrarRegistro(Observacoes);
}

// Returns the code under which the text was declared, for the caller to refer to. An empty result
// means that no record was written, because the company has no SPED generation or the settings
// ignore complementary information.
std::string TDocumentoImportacaoNfeRegistros::gerarRegistro0450(const std::string& descricao) {
  if (!Tarefa.getEmpresaGeracaoSped() || Tarefa.ConfiguracoesInterligacao.getDesconsiderarInformacoesComplementares())
    return {};
  const std::string codigo = Tarefa.InformacoesComplementares.selecionar(descricao);
  incrementarQuantidadeRegistros();
  escreverCampo("0450", TabelaInformacaoComplementar);
  escreverCampo(codigo, TabelaInformacaoComplementar);
  escreverCampo(descricao, TabelaInformacaoComplementar);
  encerrarRegistro(TabelaInformacaoComplementar);
  return codigo;
}

// Obtains a code for the text, declares it in Observacoes and returns it. The record goes to
// another buffer than the C195 records, which is why callers can use this in the middle of writing
// a C195 line without mixing the two.
std::string TDocumentoImportacaoNfeRegistros::gerarRegistro0460(const std::string& texto) {
  std::string pasta = caminhoLocalDesktop(Tarefa.getDiretorioPrincipalDaTarefa()).string();
  // An empty folder stays empty; adding the slash to it would turn it into the root directory.
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  const std::string codigo = Tarefa.ObjetoObservacoes.selecionarObservacao(texto, pasta);
  incrementarQuantidadeRegistros();
  escreverCampo("0460", Observacoes);
  escreverCampo(codigo, Observacoes);
  escreverCampo(texto, Observacoes);
  encerrarRegistro(Observacoes);
  return codigo;
}

// Splits the complementary information in two: the start, up to the last space within the first 70
// characters, becomes the text of a 0460 record, and up to 100 characters after it go into the
// C195 itself. Text beyond that is not written. A short text is split as well: "PEDIDO 123" gives
// "PEDIDO " and "123".
void TDocumentoImportacaoNfeRegistros::gerarRegistroC195() {
  const Node adic = Documento ? Documento->root().findFirst("infAdic") : Node();
  if (!adic || !adic.findFirst("infCpl")) return;
  incrementarQuantidadeRegistros();
  escreverCampo("C195", ObservacoesLancamentos);
  const std::string texto = plat::trim(ler(adic, "infCpl"));
  const std::string inicio = plat::utf8::substr(texto, 0, 70);
  const std::size_t espaco = inicio.rfind(' ');
  // rfind answers in bytes while utf8::substr counts characters, so the position is converted. In
  // "NÃO OK" the space is at byte 4, and the part up to and including it has 4 characters, not 5.
  // Without a space the cut is made at 70.
  const std::size_t p = espaco == std::string::npos ? 70 : plat::utf8::length(inicio.substr(0, espaco + 1));
  escreverCampo(gerarRegistro0460(plat::utf8::substr(texto, 0, p)), ObservacoesLancamentos);
  escreverCampo(plat::utf8::substr(texto, p, 100), ObservacoesLancamentos);
  encerrarRegistro(ObservacoesLancamentos);
}

// Goes on in exactly the cases where gerarRegistroC195 returns without writing, so that the
// adjustment of a fiscal benefit has an observation to hang from even when the document has no
// infCpl.
void TDocumentoImportacaoNfeRegistros::gerarRegistroC195BeneficioFiscal() {
  const Node adic = Documento ? Documento->root().findFirst("infAdic") : Node();
  if (adic && adic.findFirst("infCpl")) return;
  incrementarQuantidadeRegistros();
  escreverCampo("C195", ObservacoesLancamentos);
  escreverCampo(gerarRegistro0460("CBENEF"), ObservacoesLancamentos);
  escreverCampo("", ObservacoesLancamentos);
  encerrarRegistro(ObservacoesLancamentos);
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC195Difal() {
  incrementarQuantidadeRegistros();
  escreverCampo("C195", ObservacoesLancamentos);
  escreverCampo("DIFAL", ObservacoesLancamentos);
  escreverCampo("", ObservacoesLancamentos);
  encerrarRegistro(ObservacoesLancamentos);
}

// Writes the interstate sharing amounts of one item as an adjustment. The positions match those of
// gerarRegistrosC197, so a field added to one record must be added to the other.
void TDocumentoImportacaoNfeRegistros::gerarRegistroC197Difal(const Node& item) {
  const Node dest = item.findFirst("ICMSUFDest");
  std::string& f = ObservacoesLancamentos;
  incrementarQuantidadeRegistros();
  escreverCampo("C197", f);
  escreverCampo("SC000010", f);
  escreverCampo("", f);
  escreverCampo(ler(item, "cProd"), f);
  // These four blanks hold the places of base, rate, value and one unused field in
  // gerarRegistrosC197.
  for (int i = 0; i < 4; ++i) escreverCampo("", f);
  escreverCampo("_SPED_QW_", f);
  for (const char* nome :
       {"vBCUFDest", "pFCPUFDest", "pICMSUFDest", "pICMSInter", "vFCPUFDest", "vICMSUFDest", "vICMSUFRemet"})
    escreverCampo(ler(dest, nome), f);
  encerrarRegistro(f);
}

// Picks the adjustment code for a purchase from a Simples Nacional supplier, or an empty text when
// none applies. CFOP 1102 with an original 5102 and CSOSN 101 gives SC10000099. For SC10000100 it
// also changes the credit rate and amount in the item's XML, so callers must read the declared
// amount before calling.
std::string TDocumentoImportacaoNfeRegistros::obterCodigoAjusteSimplesNacional(const Node& item) {
  const int32_t cfop = Tarefa.Parametros.getCfop();
  const int32_t origem = inteiro(ler(item, "CFOP_Orig"));
  const Node raiz = Documento ? Documento->root() : Node();
  const bool emitenteSc = plat::utf8::upper(ler(raiz.findFirst("emit"), "UF")) == "SC";
  const bool csosn101 = ler(item.findFirst("ICMSSN101"), "CSOSN") == "101";
  const bool compra = umDe(cfop, {1101, 1102, 2101, 2102});
  // Before May 2022 the company's CFOP alone decides; the supplier's state, original CFOP and
  // CSOSN do not matter.
  if (AnoMes < 202205) return compra ? "SC10000034" : "";
  // An original 5101 from a supplier in Santa Catarina is kept out here, so that it can reach the
  // industry case below.
  if (compra && ((origem == 5101 && !emitenteSc) || umDe(origem, {5102, 6101, 6102})))
    if (csosn101) return "SC10000099";
  if (umDe(cfop, {1101, 1102}) && origem == 5101 && emitenteSc && csosn101) {
    // A purchase from a Simples Nacional industry of the state carries the
    // state's presumed 7% over the whole operation, not the supplier's rate.
    const double base = valor(item, "vProd") + valor(item, "vFrete") + valor(item, "vSeg") + valor(item, "vOutro") -
                        valor(item, "vDesc");
    // Written back into the tree because coletarAjustesC197 reads both elements again after this
    // call: an operation of 1000.00 leaves a rate of 7.00 and a credit of 70.
    if (Node p = item.findFirst("pCredSN")) p.setText("7.00");
    if (Node v = item.findFirst("vCredICMSSN")) v.setText(plat::floatToStr(0.07 * base));
    return "SC10000100";
  }
  return "";
}

// Collects an item's adjustments in ListaRegistrosC197 without writing them; gerarRegistrosC197
// does that later. An item can add several: a presumed credit, a base-reduction benefit, then
// either the benefit of an exit or the Simples Nacional credit of an entry.
void TDocumentoImportacaoNfeRegistros::coletarAjustesC197(const Node& item, const std::string& codigoProduto) {
  if (!Tarefa.ConfiguracoesInterligacao.getGerarRegistroC197() || !Tarefa.isEmpresaSantaCatarina()) return;
  // Returns the element stored in the list, not the local r, so that the caller can fill in
  // further fields. Finish with one reference before adding again, since growing a list may move
  // its elements.
  const auto adicionar = [&](const std::string& codigo, double v) -> TRegistroC197& {
    TRegistroC197 r;
    r.setCodigoProduto(codigoProduto);
    r.setValor(v);
    return ListaRegistrosC197.emplace_back(codigo, r).second;
  };
  if (const std::string c = ler(item, "cCredPresumido"); !c.empty())
    adicionar(c, valor(item, "vCredPresumido")).setAliquota(valor(item, "pCredPresumido"));
  const Node icms = grupoIcms(item);
  const int32_t cst = inteiro(ler(icms, "CST"));
  if (const std::string c = ler(icms, "cBenefRBC"); !c.empty() && cst == 51 && valor(icms, "vICMSDeson") >= kLimite)
    adicionar(c, valor(icms, "vICMSDeson"));

  const std::string beneficio = ler(item, "cBenef");
  if (Tarefa.ConfiguracoesInterligacao.getImportarCbnef() && !isEntrada() && !beneficio.empty() && cst != 0 &&
      cst != 10) {
    gerarRegistroC195BeneficioFiscal();
    // A benefit under a CST outside both branches, such as 60 or 90, is still recorded, with a
    // value of 0. CST 51 takes the deferred ICMS instead of the relieved one.
    double v = 0;
    if (umDe(cst, {20, 30, 40, 41, 50, 70}))
      v = Tarefa.ConfiguracoesInterligacao.getDesconsiderarIcmsDesonerado() ? 0 : valor(icms, "vICMSDeson");
    else if (cst == 51)
      v = valor(icms, "vICMSDif");
    adicionar(beneficio, v);
    return;
  }

  if (!isEntrada()) return;
  const Node icmsItem = item.findFirst("ICMS");
  // The order of these three reads matters, as the call between them may replace vCredICMSSN. With
  // 25.00 declared on an industry purchase of 1000.00, declarado keeps 25.00 and credito becomes
  // 70.00.
  const double declarado = arredondar(valor(icmsItem, "vCredICMSSN"));
  const std::string codigo = obterCodigoAjusteSimplesNacional(item);
  const double credito = arredondar(valor(icmsItem, "vCredICMSSN"));
  if (codigo.empty() || credito < kLimite) return;
  const bool industria = codigo == "SC10000100";
  // Must stay the same sum as in obterCodigoAjusteSimplesNacional, or base times rate would no
  // longer give the credit.
  const double base = industria ? valor(item, "vProd") + valor(item, "vFrete") + valor(item, "vSeg") +
                                      valor(item, "vOutro") - valor(item, "vDesc")
                                : valor(item, "vProd");
  const double aliquota = valor(icmsItem, "pCredSN");
  TRegistroC197& r = adicionar(codigo, credito);
  r.setBase(base);
  r.setAliquota(aliquota);
  r.setValorCreditoSimplesNacinal(industria ? declarado : 0);
  // From July 2023 an industry purchase gets a second adjustment with the same credit, base and
  // rate, but without the supplier's declared amount.
  if (industria && AnoMes > 202306) {
    TRegistroC197& s = adicionar("SC850014", credito);
    s.setBase(base);
    s.setAliquota(aliquota);
  }
}

// Writes the collected adjustments in the order they were added, to the buffer that holds the C195
// records, so the C195 they belong to must already be there. The list itself is left as it was.
void TDocumentoImportacaoNfeRegistros::gerarRegistrosC197() {
  std::string& f = ObservacoesLancamentos;
  for (const auto& [codigo, r] : ListaRegistrosC197) {
    incrementarQuantidadeRegistros();
    escreverCampo("C197", f);
    escreverCampo(codigo, f);
    escreverCampo("", f);
    escreverCampo(r.getCodigoProduto(), f);
    escreverCampo(formatarValorDuasCasas(r.getBase()), f);
    escreverCampo(formatarValorDuasCasas(r.getAliquota()), f);
    escreverCampo(formatarValorDuasCasas(r.getValor()), f);
    escreverCampo("", f);
    escreverCampo("_SPED_QW_", f);
    // Seven blanks stand where gerarRegistroC197Difal puts its seven sharing amounts, which leaves
    // the supplier's declared credit in a place of its own after them.
    for (int i = 0; i < 7; ++i) escreverCampo("", f);
    escreverCampo(formatarValorDuasCasas(r.getValorCreditoSimplesNacinal()), f);
    encerrarRegistro(f);
  }
}
