// The NF-e import's tax-reform records: per item the IS, IBS and CBS groups
// after C170, per document their totals. They copy values; nothing is
// computed. A value missing inside a present group is written as zero.
#include "platform/base/Strings.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

using plat::xml::Node;

std::string ler(const Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }
// Each field is read with its own decimals, so a rate or quantity keeps the
// digits the document gives it.
std::string dec2(const Node& no, std::string_view nome) {
  return TDocumentoImportacaoNfeRegistros::completarDecimais(lerDecimalXml(no, nome, 2), 2);
}
std::string dec4(const Node& no, std::string_view nome) {
  return TDocumentoImportacaoNfeRegistros::completarDecimais(lerDecimalXml(no, nome, 4), 4);
}
std::string inteiro(const Node& no, std::string_view nome) {
  // Text that toInt cannot turn into a number becomes "0", so the field is never left blank.
  return std::to_string(plat::toInt(plat::trim(ler(no, nome))).value_or(0));
}
std::string anoMes(const Node& no, std::string_view nome) {
  return TTarefaImportacaoNfe::formatarDataXml(ler(no, nome), true);
}
// A null parent gives a null node, so a chain of lookups needs one test at its end: in C172 a
// missing IBSCBS makes uf null as well.
Node abaixo(const Node& no, std::string_view nome) { return no ? no.findFirst(nome) : Node(); }

}  // namespace

namespace {
// Counts and writes one item record into the items' stream.
struct Registro {
  TDocumentoImportacaoNfeRegistros& t;
  // The record is counted at once, so build this only after the group is known to exist. The
  // methods below return first when it is absent.
  explicit Registro(TDocumentoImportacaoNfeRegistros& documento, const char* codigo) : t(documento) {
    t.incrementarQuantidadeRegistros();
    (*this)(codigo);
  }
  Registro& operator()(const std::string& texto) {
    t.escreverCampo(texto, t.DetalhamentoItens);
    return *this;
  }
  // Ends the record when the object dies. An unnamed Registro dies at the end of its statement, so
  // its whole chain of fields must stay in that one statement.
  ~Registro() { t.encerrarRegistro(t.DetalhamentoItens); }
};
}  // namespace

// Runs in record number order. Each method looks for its own group and writes nothing without it,
// while C178 may add up to three records.
void TDocumentoImportacaoNfeRegistros::gerarRegistrosRtc(const Node& item) {
  gerarRegistroC171Rtc(item);
  gerarRegistroC172Rtc(item);
  gerarRegistroC173Rtc(item);
  gerarRegistroC174Rtc(item);
  gerarRegistroC175Rtc(item);
  gerarRegistroC176Rtc(item);
  gerarRegistroC177Rtc(item);
  gerarRegistroC178Rtc(item);
  gerarRegistroC179Rtc(item);
  gerarRegistroC180Rtc(item);
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC171Rtc(const Node& item) {
  const Node g = item.findFirst("IS");
  if (!g) return;
  Registro(*this, "_QW_C171_RTC_")(ler(g, "CSTIS"))(ler(g, "cClassTribIS"))(dec2(g, "vBCIS"))(dec4(g, "pIS"))(
      dec4(g, "pISEspec"))(ler(g, "uTrib"))(dec4(g, "qTrib"))(dec2(g, "vIS"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC172Rtc(const Node& item) {
  const Node g = item.findFirst("IBSCBS");
  // The state group decides: an item with IBSCBS but no gIBSUF gets no C172.
  const Node uf = abaixo(g, "gIBSUF");
  if (!uf) return;
  // The names pDif, vDif and vDevTrib are also read for the municipal and CBS records, so here
  // they are asked of uf. The codes, base and totals are asked of the enclosing g.
  Registro(*this, "_QW_C172_RTC_")(ler(g, "CST"))(ler(g, "cClassTrib"))(dec2(g, "vBC"))(dec4(uf, "pIBSUF"))(
      dec4(uf, "pDif"))(dec2(uf, "vDif"))(dec2(uf, "vDevTrib"))(dec4(uf, "pRedAliq"))(dec4(uf, "pAliqEfet"))(
      dec2(uf, "vIBSUF"))(inteiro(g, "indDoacao"))(anoMes(g, "competApur"))(dec2(g, "vIBS"))(dec2(g, "vCBS"))(
      dec2(g, "vIBSEstCred"))(dec2(g, "vCBSEstCred"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC173Rtc(const Node& item) {
  const Node g = item.findFirst("gIBSMun");
  if (!g) return;
  Registro(*this, "_QW_C173_RTC_")(dec4(g, "pIBSMun"))(dec4(g, "pDif"))(dec2(g, "vDif"))(dec2(g, "vDevTrib"))(
      dec4(g, "pRedAliq"))(dec4(g, "pAliqEfet"))(dec2(g, "vIBSMun"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC174Rtc(const Node& item) {
  const Node g = item.findFirst("gCBS");
  if (!g) return;
  // Looked up inside gCBS, so that subgroups of the same names elsewhere in the item are not
  // taken.
  const Node dif = g.findFirst("gDif"), dev = g.findFirst("gDevTrib"), red = g.findFirst("gRed");
  // An absent subgroup reads as zeros of its fields' widths.
  Registro(*this, "_QW_C174_RTC_")(dec4(g, "pCBS"))(dec4(dif, "pDif"))(dec2(dif, "vDif"))(dec2(dev, "vDevTrib"))(
      dec4(red, "pRedAliq"))(dec4(red, "pAliqEfet"))(dec2(g, "vCBS"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC175Rtc(const Node& item) {
  const Node g = item.findFirst("gTribRegular");
  if (!g) return;
  // CSTReg is written with at least three characters: "41" becomes "041" and an empty text "000",
  // while longer text stays as it is.
  std::string cst = ler(g, "CSTReg");
  // Built anew rather than inserted in place, which g++ 12 at -O2 takes for an
  // overlapping copy (-Wrestrict).
  if (cst.size() < 3) cst = std::string(3 - cst.size(), '0') + cst;
  Registro(*this,
           "_QW_C175_RTC_")(cst)(ler(g, "cClassTribReg"))(dec4(g, "pAliqEfetRegIBSUF"))(dec2(g, "vTribRegIBSUF"))(
      dec4(g, "pAliqEfetRegIBSMun"))(dec2(g, "vTribRegIBSMun"))(dec4(g, "pAliqEfetRegCBS"))(dec2(g, "vTribRegCBS"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC176Rtc(const Node& item) {
  const Node op = item.findFirst("gCredPresOper");
  const Node ibs = abaixo(op, "gIBSCredPres"), cbs = abaixo(op, "gCBSCredPres");
  const Node zfm = item.findFirst("gCredPresIBSZFM");
  // The record needs gCredPresOper and at least one of the three credit groups. ibs and cbs are
  // sought inside op, zfm in the whole item.
  if (!op || (!ibs && !cbs && !zfm)) return;
  // Named, so that the branches below can go on adding fields. The record ends when r leaves
  // scope.
  Registro r(*this, "_QW_C176_RTC_");
  r(dec2(op, "vBCCredPres"))(ler(op, "cCredPres"));
  // Three fields for IBS, then three for CBS, present or not, so later columns keep their places:
  // with only cbs present, its rate is still the seventh field, counting the record code.
  for (const Node& g : {ibs, cbs}) {
    if (g)
      r(dec4(g, "pCredPres"))(dec2(g, "vCredPres"))(dec2(g, "vCredPresCondSus"));
    else
      r("0,00")("0,00")("0,00");
  }
  if (zfm)
    r(anoMes(zfm, "competApur"))(ler(zfm, "tpCredPresIBSZFM"))(dec2(zfm, "vCredPresIBSZFM"));
  else
    r("0")("0")("0,00");
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC177Rtc(const Node& item) {
  const Node g = item.findFirst("gTribCompraGov");
  if (!g) return;
  Registro(*this, "_QW_C177_RTC_")(dec4(g, "pAliqIBSUF"))(dec2(g, "vTribIBSUF"))(dec4(g, "pAliqIBSMun"))(
      dec2(g, "vTribIBSMun"))(dec4(g, "pAliqCBS"))(dec2(g, "vTribCBS"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC178Rtc(const Node& item) {
  struct Grupo {
    const char *nome, *quantidade, *adRemIbs, *adRemCbs, *valorIbs, *valorCbs, *tipo;
  };
  // A row gives one group's names for the same five columns, plus the literal written last.
  static constexpr Grupo kGrupos[] = {
      {"gMonoPadrao", "qBCMono", "adRemIBS", "adRemCBS", "vIBSMono", "vCBSMono", "0"},
      {"gMonoReten", "qBCMonoReten", "adRemIBSReten", "adRemCBSReten", "vIBSMonoReten", "vCBSMonoReten", "1"},
      {"gMonoRet", "qBCMonoRet", "adRemIBSRet", "adRemCBSRet", "vIBSMonoRet", "vCBSMonoRet", "2"}};
  // Each group present makes its own record: with gMonoPadrao and gMonoRet two are written, ending
  // in "0" and "2".
  for (const Grupo& k : kGrupos) {
    const Node g = item.findFirst(k.nome);
    if (!g) continue;
    Registro(*this, "_QW_C178_RTC_")(dec4(g, k.quantidade))(dec4(g, k.adRemIbs))(dec4(g, k.adRemCbs))(
        dec2(g, k.valorIbs))(dec2(g, k.valorCbs))(k.tipo);
  }
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC179Rtc(const Node& item) {
  const Node dif = item.findFirst("gMonoDif"), mono = item.findFirst("gIBSCBSMono");
  // One of the two groups is enough; the other's fields come out as zeros.
  if (!dif && !mono) return;
  Registro(*this, "_QW_C179_RTC_")(dec4(dif, "pDifIBS"))(dec2(dif, "vIBSMonoDif"))(dec4(dif, "pDifCBS"))(
      dec2(dif, "vCBSMonoDif"))(dec2(mono, "vTotIBSMonoItem"))(dec2(mono, "vTotCBSMonoItem"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC180Rtc(const Node& item) {
  const Node g = item.findFirst("gTransfCred");
  if (!g) return;
  Registro(*this, "_QW_C180_RTC_")(dec2(g, "vIBS"))(dec2(g, "vCBS"));
}

void TDocumentoImportacaoNfeRegistros::gerarRegistro900Rtc() {
  const Node raiz = Documento ? Documento->root() : Node();
  // A document with total but none of the reform groups still gets the record, with its amounts at
  // zero.
  const Node total = raiz.findFirst("total");
  if (!total) return;
  // The pairs are in column order. The group is part of the key because names repeat: vDif is read
  // three times, from gIBSUF, gIBSMun and gCBS.
  static constexpr std::pair<const char*, const char*> kCampos[] = {
      {"vIS", "ISTot"},         {"vBCIBSCBS", "IBSCBSTot"}, {"vDif", "gIBSUF"},           {"vDevTrib", "gIBSUF"},
      {"vIBSUF", "gIBSUF"},     {"vDif", "gIBSMun"},        {"vDevTrib", "gIBSMun"},      {"vIBSMun", "gIBSMun"},
      {"vIBS", "gIBS"},         {"vCredPresIBS", "gIBS"},   {"vCredPresCondSus", "gIBS"}, {"vDif", "gCBS"},
      {"vDevTrib", "gCBS"},     {"vCBS", "gCBS"},           {"vCredPres", "gCBS"},        {"vCredPresCondSus", "gCBS"},
      {"vIBSMono", "gMono"},    {"vCBSMono", "gMono"},      {"vIBSMonoReten", "gMono"},   {"vCBSMonoReten", "gMono"},
      {"vIBSMonoRet", "gMono"}, {"vCBSMonoRet", "gMono"},   {"vIBSEstCred", "gMono"},     {"vCBSEstCred", "gMono"}};
  incrementarQuantidadeRegistros();
  // Registro does not fit here because it writes to DetalhamentoItens; these calls name no stream.
  escreverCampo("_QW_900_RTC_");
  for (const auto& [nome, grupo] : kCampos) escreverCampo(dec2(total.findFirst(grupo), nome));
  escreverCampo(dec2(total, "vNFTot"));
  escreverCampo(TTarefaImportacaoNfe::formatarDataXml(ler(raiz, "dPrevEntrega")));
  escreverCampo(ler(raiz, "cMunFGIBS"));
  for (const char* nome : {"finNFe", "tpNFDebito", "tpNFCredito"}) escreverCampo(inteiro(raiz, nome));
  encerrarRegistro();
}
