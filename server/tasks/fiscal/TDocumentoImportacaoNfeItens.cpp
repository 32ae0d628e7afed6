// The NF-e import's two walks over the items: the document's history from
// the items' links, then the item records with the document amounts that
// C100, C101 and the extension records write.
#include <utility>

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/GrupoIcms.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

// Amounts are compared with this limit instead of with zero: 0.01 lies above it and counts as an
// amount, 0.00 lies below and counts as none.
constexpr double kLimite = 0.0099;

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }
double valor(const plat::xml::Node& no, std::string_view nome) { return converterTextoParaDouble(ler(no, nome)); }
// Text that does not parse as a number gives 0, the same number as CST 00, so callers cannot tell
// the two apart.
int32_t inteiro(const std::string& texto) { return plat::toInt(plat::trim(texto)).value_or(0); }

// Both walks over the items pass over an item with this product code, so it weighs nothing in the
// choice of history and adds nothing to the totals.
bool foraDoDesmembramento(const plat::xml::Node& item) { return ler(item, "cProd") == "FORADESM"; }

// CFOPs whose ICMS a Simples Nacional company does not credit.
bool cfopSemCreditoSimplesNacional(int32_t c) {
  // Both ends of a pair belong to the range, and a lone code is written twice. So 5209 matches
  // {5208, 5210}, 5503 matches {5503, 5503}, and 5203 matches nothing.
  static constexpr std::pair<int32_t, int32_t> kFaixas[] = {
      {5201, 5202}, {5208, 5210}, {5410, 5413}, {5503, 5503}, {5553, 5553}, {5555, 5556}, {5660, 5662}, {5918, 5919},
      {5921, 5921}, {6201, 6202}, {6208, 6210}, {6410, 6413}, {6503, 6503}, {6553, 6553}, {6555, 6556}, {6660, 6662},
      {6918, 6919}, {6921, 6921}, {7201, 7202}, {7210, 7211}, {7553, 7553}, {7556, 7556}};
  for (const auto& [de, ate] : kFaixas)
    if (c >= de && c <= ate) return true;
  return false;
}

}  // namespace

// The series counts from 910 to 919, both included. Without a document, or with a series that is
// not a number, the value is 0 and the answer is false.
bool TDocumentoImportacaoNfeRegistros::isSerie910() const {
  const plat::xml::Node raiz = Documento ? Documento->root() : plat::xml::Node();
  const int32_t serie = inteiro(ler(raiz.findFirst("ide"), "serie"));
  return serie >= 910 && serie <= 919;
}

// Relies on the member Cfop, which selecionarHistoricoDocumento sets, so that walk has to come
// first. A nonzero ICMS destination denies the credit by itself, whatever the CFOP or the
// company's regime.
bool TDocumentoImportacaoNfeRegistros::isIcmsNaoCreditado() const {
  return (EmpresaEnquadradaNoSimplesNacional && cfopSemCreditoSimplesNacional(static_cast<uint16_t>(Cfop))) ||
         Tarefa.Parametros.getDestinoIcms() != 0;
}

// All four conditions must hold: an exit, a month up to June 2022 (202206 still counts), a company
// outside Simples Nacional, and one from Santa Catarina.
bool TDocumentoImportacaoNfeRegistros::isCodigoDifalAplicavel() {
  return !isEntrada() && AnoMes <= 202206 && !EmpresaEnquadradaNoSimplesNacional && Tarefa.isEmpresaSantaCatarina();
}

int TDocumentoImportacaoNfeRegistros::campoHistorico(const std::string& nome) {
  return byteCampo(Tarefa.DMInterligacoesEfqw.TBHistoricos, stHistorico, nome);
}

// Gives each item's CFOP, NCM and CST to Parametros, asks for the linked history and keeps the
// result with the greatest weight for the whole document. It also rewrites each linked item's CFOP
// in the XML tree, which processarItens reads later, so this walk must run before that one
// consumes the items.
void TDocumentoImportacaoNfeRegistros::selecionarHistoricoDocumento() {
  int32_t peso = 0;
  const plat::xml::Node primeiro = Documento ? Documento->root().findFirst("det") : plat::xml::Node();
  for (plat::xml::Node item = primeiro; item; item = item.nextSibling()) {
    if (item.name() != "det" || foraDoDesmembramento(item)) continue;
    const std::string cfop = ler(item, "CFOP");
    // The three criteria go into Parametros before the selection, because selecionarHistorico
    // takes no arguments. The weight, CFOP and classifications are read back from the same object
    // afterwards, so they belong to this item until the next turn overwrites them.
    Tarefa.Parametros.setCfop(static_cast<int16_t>(inteiro(cfop)));
    Tarefa.Parametros.setNcm(ler(item, "NCM"));
    const plat::xml::Node icms = grupoIcms(item);
    Tarefa.Parametros.setCst(ler(icms, "CST"));
    const int32_t historico = Tarefa.VinculoImportacaoDocumento.selecionarHistorico();
    if (historico == 0) {
      Cfop = 0;
      continue;
    }
    // The CFOP the document came with is kept as CFOP_Orig before the CFOP element takes the one
    // in Parametros. processarItens and obterCodigoAjusteSimplesNacional need the original to tell
    // what kind of sale the supplier made.
    if (plat::xml::Node prod = item.findFirst("prod")) prod.appendChild("CFOP_Orig", cfop);
    if (plat::xml::Node c = item.findFirst("CFOP")) c.setText(std::to_string(Tarefa.Parametros.getCfop()));
    // A tie keeps the earlier item: with weights 3, 5 and 5 the second item wins. While the best
    // weight is still 0, each further linked item replaces the last one.
    if (peso == 0 || Tarefa.Parametros.getPeso() > peso) {
      peso = Tarefa.Parametros.getPeso();
      Historico = historico;
      Cfop = static_cast<int16_t>(Tarefa.Parametros.getCfop());
      NaturezaOperacao = Tarefa.Parametros.getNaturezaOperacao();
      ClassificacaoAjusteSN = static_cast<int16_t>(Tarefa.Parametros.getClassificacaoAjusteSN());
      ClassificacaoAjusteSNServico = static_cast<int16_t>(Tarefa.Parametros.getClassificacaoAjusteSNServico());
    }
  }
}

// Gives an item its part of a document charge or discount. The item's own amount wins; otherwise
// the document total is shared by goods value: freight of 30.00 on goods of 1000.00 gives an item
// of 200.00 a part of 6.00.
double TDocumentoImportacaoNfeRegistros::getValorRateadoItem(const plat::xml::Node& item,
                                                             const std::string& nome) const {
  const bool noItem = nome == "vOutro"   ? OutrosValoresNosItens
                      : nome == "vFrete" ? FreteNosItens
                      : nome == "vSeg"   ? SeguroNosItens
                      : nome == "vDesc"  ? DescontoNosItens
                                         : false;
  const double proprio = valor(item, nome);
  // When the flag says the items carry this amount, an item's 0.00 is a real zero. Sharing the
  // total in that case would charge this item with what other items already declare.
  if (proprio > kLimite || noItem) return proprio;
  const plat::xml::Node total = Documento ? Documento->root().findFirst("ICMSTot") : plat::xml::Node();
  const double produtos = valor(total, "vProd");
  // A document without goods value has nothing to share out.
  if (produtos == 0) return 0;
  return arredondar(valor(total, nome) * (valor(item, "vProd") / produtos));
}

// Walks the items once, writing their records and adding up the document amounts. Each item is
// removed from the tree after use, so whatever needs the items must run earlier, and a second call
// would find none. The totals are zeroed before the early return, so a cancelled document is left
// with zeros instead of the amounts of the one before.
void TDocumentoImportacaoNfeRegistros::processarItens(bool cancelado) {
  ValorOutrasIcms = ValorIsentasIcms = ValorIcmsStFcp = ValorFcpDestino = IcmsUfDestino = IcmsUfRemetente =
      ValorMercadorias = 0;
  if (cancelado || isEntradaSerie910() || !Documento) return;
  const plat::xml::Node raiz = Documento->root();
  std::string natureza;
  bool difalEscrito = false;
  double somaBase = 0;
  const bool creditado = !isIcmsNaoCreditado();
  const bool difal = isCodigoDifalAplicavel();
  // Applies from February 2022, since 202201 itself is excluded, to entries under CFOP 2101 or
  // 2102 whose history has the IcmsDifAlEnt field set.
  const bool difalImportados = AnoMes > 202201 && isEntrada() && campoHistorico("IcmsDifAlEnt") != 0 &&
                               (Tarefa.Parametros.getCfop() == 2101 || Tarefa.Parametros.getCfop() == 2102);
  const plat::xml::Node ide = raiz.findFirst("ide");
  // Each turn fetches the first item still in the tree instead of a sibling, so every path that
  // goes on to another turn must remove the current item, or the loop would never end.
  for (plat::xml::Node item = raiz.findFirst("det"); item; item = raiz.findFirst("det")) {
    if (foraDoDesmembramento(item)) {
      item.remove();
      continue;
    }
    const plat::xml::Node icms = grupoIcms(item);
    // Without the right to credit the base sum stays 0, and the taxed part then falls into
    // ValorOutrasIcms in the subtraction at the end.
    if (creditado) somaBase += valor(icms, "vBC");
    const plat::xml::Node dest = item.findFirst("ICMSUFDest");
    if (dest && difal) {
      natureza = "SPEDQWDIFA";
      // The nature and observation records are declared once per document, at the first item with
      // an ICMSUFDest group, though natureza is set for each such item.
      if (!difalEscrito) {
        gerarRegistro0400(dest, natureza);
        gerarRegistro0460Difal(dest);
        difalEscrito = true;
      }
    }

    const int32_t cst = inteiro(ler(icms, "CST"));
    if (Tarefa.Parametros.getDestinoIcms() == 0) {
      const double p = valor(item, "vProd");
      // An item without goods value in a complementary note (finNFe 2) is left out, as there is no
      // value to split between taxed and exempt.
      if (!(p < kLimite && ler(ide, "finNFe") == "2")) {
        const double d = valor(item, "vDesc");
        const double e =
            Tarefa.ConfiguracoesInterligacao.getDesconsiderarIcmsDesonerado() ? 0 : valor(item, "vICMSDeson");
        switch (cst) {
          case 30:
          case 40:
          case 41:
          case 103:
          case 300:
          // For these codes no tax base is taken off: goods of 100.00 with a discount of 10.00 and
          // no relieved ICMS add 90.00.
          case 400: ValorIsentasIcms = arredondar(ValorIsentasIcms + p - d - e); break;
          case 20:
          // With a reduced base, what is left outside the base is exempt: 100.00 of goods plus
          // 5.00 of other charges, less 10.00 of discount and a base of 60.00, adds 35.00.
          case 70: ValorIsentasIcms += arredondar(p + valor(item, "vOutro") - d - e - valor(icms, "vBC")); break;
          case 90:
          case 900: {
            const double b = valor(icms, "vBC");
            // Needs both a base and a remainder above the limit: 100.00 less 10.00 of discount and
            // a base of 60.00 adds 30.00. An item without a base adds nothing here, so its value
            // ends up in ValorOutrasIcms.
            if (b >= kLimite && p - d - b > kLimite) ValorIsentasIcms = arredondar(ValorIsentasIcms + p - d - b);
            break;
          }
          default: break;
        }
      }
    }

    if (difalImportados) {
      const int32_t origem = inteiro(ler(item, "CFOP_Orig"));
      // The rate is read for CST 00 and 20 alone; for other codes it stays 0 and fails the test
      // for 4% that follows.
      const double taxa = (cst == 0 || cst == 20) ? valor(icms, "pICMS") : 0;
      if ((origem == 6101 || origem == 6102 || origem == 6105 || origem == 6106) && taxa == 4) {
        const double v = valor(icms, "vICMS");
        // Takes the supplier's ICMS out and divides by 0.88, so that the new base contains its own
        // 12% tax. Goods of 1000.00 with 40.00 of ICMS and no charges give 960 / 0.88 = 1090.91,
        // and the difference due is 130.91 - 40.00 = 90.91.
        const double base = arredondar((valor(item, "vProd") + getValorRateadoItem(item, "vOutro") +
                                        getValorRateadoItem(item, "vFrete") + getValorRateadoItem(item, "vSeg") -
                                        getValorRateadoItem(item, "vDesc") - v) /
                                       0.88);
        BaseCalculoIcmsDiferencialAliquota += base;
        ValorIcmsDiferencialAliquota += arredondar(base * 0.12 - v);
        TipoDiferencaAliquotaIcms = cgValorApuradoExtraContaGraficaNaoCreditado;
        TipoDoLancamento = tlParaOutrasEntradasQueEnsejamCalculoDeDiferencaDeAliquota;
        TipoApuracao = aVencimentoNoDecimoDiaDoSegundoMesSubsequente;
      }
    }

    gerarRegistroC170(item, icms, natureza);
    // A cancelled conversion stops at once: the remaining items stay in the tree and
    // ValorOutrasIcms is never worked out.
    if (CancelarConversaoArquivo) return;
    // Cleared after each item, so that the next one without an ICMSUFDest group does not inherit
    // this nature.
    natureza.clear();
    ValorFcpDestino += valor(dest, "vFCPUFDest");
    IcmsUfDestino += valor(dest, "vICMSUFDest");
    IcmsUfRemetente += valor(dest, "vICMSUFRemet");
    if (difal && dest) {
      // C197 is a child of C195 in the SPED layout, so the observation has to be written directly
      // before its adjustment.
      gerarRegistroC195Difal();
      gerarRegistroC197Difal(item);
    }
    // The item's own NCM: the product record may not have been written for
    // this item (a product already declared), and would leave another's.
    Ncm = normalizarNcm(ler(item, "NCM"));
    acumularTotalizadorNcm(item);
    item.remove();
  }
  const double vNF = valor(raiz, "vNF");
  // With destination 1 the whole note is exempt. The base sum is then 0, because a nonzero
  // destination also denies the credit, and ValorOutrasIcms comes out as 0. Any other nonzero
  // destination leaves the exempt sum at 0 and sends the whole note to ValorOutrasIcms.
  if (Tarefa.Parametros.getDestinoIcms() == 1) ValorIsentasIcms = vNF;
  // What is neither taxed nor exempt is the rest of the note: 1000.00 with a base of 600.00 and
  // 90.00 exempt leaves 310.00.
  ValorOutrasIcms = arredondar(vNF - somaBase - ValorIsentasIcms);
}
