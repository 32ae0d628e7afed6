// The NF-e import's document records C100, C101 and C110 and the item
// record C170. The item pass has removed the items by the time the document
// records are written, so these read the totals groups only.
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/FormatoNfe.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

// Writes the positional records that carry a document's totals and its items' taxes.
// gerarRegistroC170 has to run for the items before gerarRegistroC100, because it adds to
// ValorIcmsStFcp and raises AquisicaoDieselParana, which C100 reads. C100 goes into Arquivo, while
// C170, C101 and C110 each go into a stream of their own. Alternative branches inside a record
// write the same number of fields, blanks included, since a skipped field would shift those after
// it.
constexpr double kLimite = 0.0099;

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }
double valor(const plat::xml::Node& no, std::string_view nome) { return converterTextoParaDouble(ler(no, nome)); }
// Text that is not a number gives 0, so an item without a CST takes the ordinary ICMS branch of
// C170.
int32_t inteiro(const std::string& texto) { return plat::toInt(plat::trim(texto)).value_or(0); }

constexpr auto elemento = &TDocumentoImportacaoNfeRegistros::elementoDocumento;

// A four-decimal rate cut (not rounded) to two decimals.
std::string cortarDuasCasas(const plat::xml::Node& no, std::string_view nome) {
  // Cutting makes 1,0675 into "1,06", where rounding would give "1,07"; the padding then restores
  // decimals the cut left short.
  return TDocumentoImportacaoNfeRegistros::completarDecimais(truncarDecimais(lerDecimalXml(no, nome, 4), 2), 2);
}

}  // namespace

void TDocumentoImportacaoNfeRegistros::gerarRegistroC100(bool cancelado) {
  const plat::xml::Document* doc = Documento.get();
  const plat::xml::Node ide = elemento(doc, "ide");
  if (!ide) Tarefa.postarErro("N\u00e3o encontrado o 'Ide' do Documento.");
  const plat::xml::Node infNFe = elemento(doc, "infNFe");
  const plat::xml::Node issqn = elemento(doc, "ISSQNtot");
  // A cancelled document's totals and transport are not booked.
  const plat::xml::Node tot = cancelado ? plat::xml::Node() : elemento(doc, "ICMSTot");
  const plat::xml::Node transp = cancelado ? plat::xml::Node() : elemento(doc, "transp");
  const bool entrada = isEntrada();
  const bool s910 = isEntradaSerie910();
  const auto dec = [](double v) { return formatarValorDuasCasas(v); };

  incrementarQuantidadeRegistros();
  escreverCampo("C100");
  // An entry is written as "0" whatever the issuer's own "tpNF" says, since that one tells the
  // issuer's side of the operation.
  escreverCampo(entrada ? "0" : ler(ide, "tpNF"));
  escreverCampo(IndicadorDoEmitente == ieTerceiros ? "1" : "0");
  std::string participante = InscricaoEnvolvido;
  if (participante.empty()) {
    // A foreign party may have no inscription, so its name stands in for it. It is the issuer on
    // an entry issued by a third party, otherwise the recipient.
    const plat::xml::Node no = elemento(doc, entrada && IndicadorDoEmitente == ieTerceiros ? "emit" : "dest");
    if (plat::utf8::upper(ler(no, "UF")) == "EX") participante = plat::trim(ler(no, "xNome"));
  }
  escreverCampo(participante);
  escreverCampo(ler(ide, "mod"));
  escreverCampo(obterSituacaoDocumento(ide, cancelado));
  escreverCampo(ler(ide, "serie"));
  escreverCampo(ler(ide, "nNF"));
  escreverCampo(chaveAcessoNfe(infNFe));
  const std::string emissao = TTarefaImportacaoNfe::formatarDataXml(ler(ide, "dhEmi"));
  escreverCampo(emissao);
  const std::string saida = TTarefaImportacaoNfe::formatarDataXml(ler(ide, "dhSaiEnt"));
  // Without an exit or entry date the issue date is repeated.
  escreverCampo(saida.empty() ? emissao : saida);
  // An entry of series 910 leaves this blank even when the setting asks for "0,00", as s910 is
  // tested last.
  escreverCampoOuVazio(Tarefa.Parametros.getZerarValorContabil() ? "0,00" : ler(tot, "vNF"), s910);
  escreverCampo(valorOuVazio("0", cancelado));
  escreverCampoOuVazio(ler(tot, "vDesc"), s910);
  escreverCampo(Tarefa.ConfiguracoesInterligacao.getDesconsiderarIcmsDesonerado() ? "0,00" : ler(tot, "vICMSDeson"));
  // Goods, services and returned IPI make one figure: 100 + 50 + 2,5 gives "152,50". The sum has
  // to be blanked explicitly for a cancelled document, because issqn is still read then and a sum
  // of 0 would print as "0,00".
  escreverCampoOuVazio(
      valorOuVazio(dec(valor(tot, "vProd") + valor(issqn, "vServ") + valor(tot, "vIPIDevol")), cancelado), s910);
  escreverCampoOuVazio(ler(transp, "modFrete"), s910);
  escreverCampoOuVazio(ler(tot, "vFrete"), s910);
  escreverCampoOuVazio(ler(tot, "vSeg"), s910);
  escreverCampoOuVazio(ler(tot, "vOutro"), s910);
  const bool semIcms = isIcmsNaoCreditado() || s910;
  escreverCampo(semIcms ? std::string() : ler(tot, "vBC"));
  double icms = valor(tot, "vICMS") + valor(tot, "vICMSMono");
  // Retained single-phase ICMS counts only when a C170 of this document raised the flag; it is
  // cleared below so that the next C100 does not inherit it.
  if (AquisicaoDieselParana) icms += valor(tot, "vICMSMonoRet");
  escreverCampo(semIcms ? std::string() : valorOuVazio(dec(icms), cancelado));
  AquisicaoDieselParana = false;
  // The items' FCP share, gathered by C170, is added to the document's ST: 18 of vST and 2 of FCP
  // give 20. Exits write the result here, entries in the two ST fields further down.
  const double st = valor(tot, "vST") + ValorIcmsStFcp;
  // kLimite lies just under one cent, so 0.01 passes despite binary rounding and anything smaller
  // counts as zero.
  escreverCampo(!entrada && st >= kLimite ? ler(tot, "vBCST") : std::string());
  escreverCampo(!entrada && st >= kLimite ? valorOuVazio(dec(st), cancelado) : std::string());
  const bool ipiNaEntrada = entrada && Tarefa.ConfiguracoesInterligacao.getDestinoValorIpi() == 3 && !isSerie910();
  escreverCampo(ipiNaEntrada ? ler(tot, "vIPI") : std::string());
  // An inscription of 11 characters is a CPF: a company that is a natural person gets no PIS and
  // COFINS amounts, like one in the Simples Nacional.
  const bool semPisCofins =
      EmpresaEnquadradaNoSimplesNacional || s910 || plat::utf8::length(Tarefa.getInscricaoEmpresa()) == 11;
  escreverCampo(semPisCofins ? std::string() : ler(tot, "vPIS"));
  escreverCampo(semPisCofins ? std::string() : ler(tot, "vCOFINS"));
  escreverCampo("");
  escreverCampo("");
  escreverCampo("_SPED_QW_");
  escreverCampo(std::to_string(Historico));
  escreverCampo("");
  escreverCampo("");
  escreverCampo(std::to_string(Cfop));
  escreverCampo("");
  escreverCampo(std::to_string(obterIndicadorPagamento()));
  escreverCampo("");
  escreverCampo("0");
  escreverCampoOuVazio(dec(ValorFunrural), s910);
  const double baseSt = valor(tot, "vBCST");
  const bool stEntrada = entrada && !isSerie910() && baseSt > kLimite && st > kLimite;
  escreverCampo(stEntrada ? valorOuVazio(dec(baseSt), cancelado) : std::string());
  escreverCampo(stEntrada ? valorOuVazio(dec(st), cancelado) : std::string());
  escreverCampo("0");
  escreverCampo("2");
  escreverCampoOuVazio(dec(ValorOutrasIcms), s910);
  escreverCampoOuVazio(dec(ValorIsentasIcms), s910);
  escreverCampoOuVazio(dec(BaseCalculoIcmsDiferencialAliquota), s910);
  // The rate is worked back from the totals: 60 on a base of 1000 gives "6,00". The limit test
  // also keeps a zero base out of the division.
  escreverCampo(s910 || BaseCalculoIcmsDiferencialAliquota < kLimite
                    ? std::string()
                    : dec(arredondar(ValorIcmsDiferencialAliquota / BaseCalculoIcmsDiferencialAliquota * 100)));
  escreverCampoOuVazio(dec(ValorIcmsDiferencialAliquota), s910);
  // These three fields hold the enumerators' positions, so reordering ContaGrafica, TipoLancamento
  // or Apuracao would change the file.
  escreverCampo(std::to_string(static_cast<int>(TipoDiferencaAliquotaIcms)));
  escreverCampo(std::to_string(static_cast<int>(TipoDoLancamento)));
  escreverCampo(std::to_string(static_cast<int>(TipoApuracao)));
  escreverCampo("");
  escreverCampo("");
  for (int i = 0; i < 3; ++i) escreverCampo("0");
  for (int i = 0; i < 5; ++i) escreverCampo("");
  // The issuer's UF is stated only for a sale in person under a CFOP of the 5000 range.
  const bool presencial = ler(ide, "indPres") == "1" && Cfop >= 5001 && Cfop <= 5999;
  escreverCampo(presencial ? ler(elemento(doc, "emit"), "UF") : std::string());
  escreverCampo("");
  escreverCampo(valorOuVazio("0", cancelado));
  escreverCampo(valorOuVazio(plat::floatToStr(valor(tot, "vIPIDevol")), cancelado));
  encerrarRegistro();
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC101() {
  const plat::xml::Node ide = elemento(Documento.get(), "ide");
  if (!ide) Tarefa.postarErro("N\u00e3o encontrado o 'Ide' do Documento.");
  // AnoMes is year and month in one number, so 201601 is January 2016 and plain comparison follows
  // the calendar. The three amounts are tested as a sum: one of them reaching a cent is enough for
  // the record.
  if (AnoMes < 201601 || ler(ide, "mod") != "55" || Tarefa.Parametros.getUf() == Tarefa.getUfEmpresa() ||
      ValorFcpDestino + IcmsUfDestino + IcmsUfRemetente < kLimite)
    return;
  std::string& f = InformacaoComplementarDocumentos;
  escreverCampo("C101", f);
  escreverCampo(formatarValorDuasCasas(ValorFcpDestino), f);
  escreverCampo(formatarValorDuasCasas(IcmsUfDestino), f);
  escreverCampo(formatarValorDuasCasas(IcmsUfRemetente), f);
  encerrarRegistro(f);
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC110(bool cancelado) {
  if (cancelado || !Tarefa.getEmpresaGeracaoSped() ||
      Tarefa.ConfiguracoesInterligacao.getDesconsiderarInformacoesComplementares())
    return;
  const plat::xml::Node adic = elemento(Documento.get(), "infAdic");
  if (!adic || !adic.findFirst("infAdFisco")) return;
  const std::string texto = ler(adic, "infAdFisco");
  const std::string inicio = plat::utf8::substr(texto, 0, 250);
  const std::size_t espaco = inicio.rfind(' ');
  // The text is split after the last blank of its first 250 characters, so no word is cut; without
  // a blank it is split at 250. rfind gives a byte position, which is turned into a character
  // count because utf8::substr counts characters.
  const std::size_t p = espaco == std::string::npos ? 250 : plat::utf8::length(inicio.substr(0, espaco + 1));
  // The first piece becomes the coded 0450 text and up to 250 characters of the rest go into C110;
  // "PEDIDO 123" gives "PEDIDO " and "123". Anything beyond that is dropped.
  const std::string codigo = gerarRegistro0450(plat::utf8::substr(texto, 0, p));
  std::string& f = InformacaoComplementarNotaFiscal;
  escreverCampo("C110", f);
  escreverCampo(codigo, f);
  escreverCampo(plat::utf8::substr(texto, p, 250), f);
  encerrarRegistro(f);
}

bool TDocumentoImportacaoNfeRegistros::detalharItens() const {
  const int16_t modo = Tarefa.ConfiguracoesInterligacao.getImportarDetalhamentoItens();
  const bool entrada = Tarefa.Parametros.getEntrada();
  // Only a Simples Nacional company can have its items left out. Mode 0 keeps them all, 2 keeps
  // those of exits, 3 those of entries, and another value keeps none; zeroing the book value keeps
  // them in any mode.
  const bool omitir = EmpresaEnquadradaNoSimplesNacional && modo != 0 && !(modo == 2 && !entrada) &&
                      !(modo == 3 && entrada) && !Tarefa.Parametros.getZerarValorContabil();
  return !omitir;
}

void TDocumentoImportacaoNfeRegistros::gerarRegistroC170(const plat::xml::Node& item, const plat::xml::Node& icms,
                                                         const std::string& natureza) {
  // Leaving here also skips the product look-up, the unit and product records and the amounts C100
  // takes from the items.
  if (!detalharItens()) return;
  const bool entrada = isEntrada();
  std::string& f = DetalhamentoItens;
  const auto campo = [&](const std::string& texto) { escreverCampo(texto, f); };
  const auto dec = [](const std::string& texto) { return completarDecimais(texto, 2); };

  // An empty code does not stop the record: the resolver has set CancelarConversaoArquivo, which
  // marks the document to be abandoned.
  const std::string codigo = resolverCodigoProduto(item);
  incrementarQuantidadeRegistros();
  campo("C170");
  campo(item.attribute("nItem").value_or(""));
  campo(codigo);
  // This continues the description where 0200 stops: of 140 characters, 120 go there and the last
  // 20 here.
  campo(plat::utf8::substr(ler(item, "xProd"), 120, 30));
  campo(completarDecimais(lerDecimalXml(item, "qCom", 5), 5));
  const std::string unidade = plat::utf8::upper(ler(item, "uCom"));
  // These can run while the C170 is still open because they write to other streams. 0200 comes
  // before 0220 since both append to Itens and the conversion belongs under its product.
  gerarRegistro0190(unidade);
  gerarRegistro0200(codigo, item);
  gerarRegistro0220(codigo, item);
  campo(unidade);
  campo(dec(ler(item, "vProd")));
  campo(ler(item, "vDesc"));
  campo("1");
  std::string cst = ler(icms, "CST");
  // The setting replaces a stated CST only; a missing one becomes "090". Short codes are filled
  // from the left, "60" to "060".
  if (!cst.empty() && !Tarefa.Parametros.getCstIcmsConverter().empty()) cst = Tarefa.Parametros.getCstIcmsConverter();
  if (cst.empty()) cst = "090";
  while (cst.size() < 3) cst.insert(0, "0");
  campo(cst);
  campo(ler(item, "CFOP"));
  campo(natureza);

  // ICMS base, rate and amount.
  const int32_t codigoCst = inteiro(ler(icms, "CST"));
  if (isIcmsNaoCreditado()) {
    for (int i = 0; i < 3; ++i) campo("");
  } else if (codigoCst == 53) {
    // CST 53 has a rate per quantity, so there is no base value; an entry leaves the amount blank
    // as well.
    campo("");
    campo(cortarDuasCasas(icms, "adRemICMS"));
    campo(entrada ? std::string() : dec(ler(icms, "vICMSMono")));
  } else if (codigoCst == 61 && entrada && Tarefa.Parametros.getUf() == "PR" && AnoMes > 202407) {
    campo("");
    campo("");
    campo(dec(ler(icms, "vICMSMonoRet")));
    // Tells C100 to add the document's vICMSMonoRet, so that its ICMS total agrees with this
    // amount. The branch applies from August 2024 on (AnoMes above 202407).
    AquisicaoDieselParana = true;
  } else {
    const std::string base = dec(ler(icms, "vBC"));
    // A base under the limit forces the rate to "0", and the test below then blanks all three
    // fields; a rate or an amount never stands alone here.
    const std::string taxa = valor(icms, "vBC") > kLimite ? dec(ler(icms, "pICMS")) : "0";
    if (converterTextoParaDouble(base) < kLimite || converterTextoParaDouble(taxa) < kLimite) {
      for (int i = 0; i < 3; ++i) campo("");
    } else {
      campo(base);
      campo(taxa);
      campo(dec(ler(icms, "vICMS")));
    }
  }

  // ST base, rate and amount.
  if (entrada) {
    campo("");
    // An entry states no ST base or amount per item, as C100 carries them; the rate is "0,00"
    // unless the CST is 53.
    campo(codigoCst == 53 ? cortarDuasCasas(icms, "adRemICMSReten") : dec(""));
    campo("");
  } else {
    const double base = valor(icms, "vBCST");
    const std::string taxa = ler(icms, "pICMSST");
    if (base < kLimite || converterTextoParaDouble(taxa) < kLimite) {
      for (int i = 0; i < 3; ++i) campo("");
    } else {
      campo(formatarValorDuasCasas(base));
      campo(taxa);
      // Only items that state ST add their FCP to the document's sum. With vFCPST 2 and vICMSST 18
      // the item shows "20,00" and C100 receives the 2.
      ValorIcmsStFcp += valor(icms, "vFCPST");
      campo(formatarValorDuasCasas(valor(icms, "vFCPST") + valor(icms, "vICMSST")));
    }
  }
  campo("");

  // IPI.
  const plat::xml::Node ipi = item.findFirst("IPI");
  const int16_t destinoIpi = Tarefa.ConfiguracoesInterligacao.getDestinoValorIpi();
  // Both branches write five fields with the IPI amount last. Destination 0 gives the full detail,
  // 3 the amount alone, and other values leave all five blank.
  if (ipi && Tarefa.getEmpresaIpi() && destinoIpi == 0) {
    campo(Tarefa.converterCstIpi(ler(ipi, "CST")));
    for (const char* nome : {"cEnq", "vBC", "pIPI", "vIPI"}) campo(ler(ipi, nome));
  } else {
    for (int i = 0; i < 4; ++i) campo("");
    campo(ipi && destinoIpi == 3 ? ler(ipi, "vIPI") : std::string());
  }
  for (int i = 0; i < 13; ++i) campo("");
  campo(Tarefa.ConfiguracoesInterligacao.getDesconsiderarIcmsDesonerado() ? "0,00" : dec(ler(icms, "vICMSDeson")));
  campo("_SPED_QW_");
  campo("00");
  campo("");
  campo("");
  campo("99");
  campo(Tarefa.Parametros.getDestinoIcms() != 0 ? dec(ler(icms, "vICMS")) : std::string());
  // A missing "indBemMovelUsado" is written as "0", not as a blank.
  campo(std::to_string(inteiro(ler(item, "indBemMovelUsado"))));
  encerrarRegistro(f);

  gerarRegistrosRtc(item);
  // Passes on the code resolved above, since resolving again could look up or create the product a
  // second time.
  coletarAjustesC197(item, codigo);
}
