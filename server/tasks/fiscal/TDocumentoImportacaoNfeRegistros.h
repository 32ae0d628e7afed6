#pragma once
// The inside of one NF-e document on its way to import files
// (TDocumentoImportacaoNfe, which owns one and is all the task sees): the
// parsed document, the record streams, the lists and totals its records
// gather, the record writers that fill them and the per-document steps that
// call them. Only the document's own sources include this header, and the
// tests through their seam (tests/TDocumentoImportacaoNfeTeste.h).
//
// It reads its task's settings, company record and data sources (the task
// outlives it) and belongs to the task's thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/tasks/fiscal/TRegistroC197.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace plat::xml {
class Document;
class Node;
}  // namespace plat::xml

enum IndicadorEmitente { iePropria, ieTerceiros };
enum ContaGrafica {
  cgDebitoIncluidoEmContaGraficaNaoCreditado,
  cgValorApuradoExtraContaGraficaNaoCreditado,
  cgDebitoIncluidoEmContaGraficaCreditado,
  cgValorApuradoExtraContaGraficaCreditado
};
enum TipoLancamento {
  tlParaEntradasDeComprasDeImobilizadoOuMaterialDeUsoEConsumo,
  tlParaOutrasEntradasQueEnsejamCalculoDeDiferencaDeAliquota,
  tlParaEntradasDeComprasDeImobilizado,
  tlParaEntradasDeMaterialDeUsoEConsumo
};
enum Apuracao {
  aVencimentoNoUltimoDiaDoMes,
  aApuracaoDecendialComVencimentoNoDecimoDiaSubsequenteAoDecendio,
  aVencimentoNoDecimoDiaDoSegundoMesSubsequente
};

// The goods value of a document per NCM with Simples Nacional rows.
class TTotalizadorNcmSimplesNacional {
 public:
  const std::string& getNcm() const { return Ncm; }
  void setNcm(const std::string& v) { Ncm = v; }
  double getValor() const { return Valor; }
  void setValor(double v) { Valor = v; }

 private:
  std::string Ncm;
  double Valor = 0;
};

class TDocumentoImportacaoNfeRegistros {
 public:
  // An empty document of the task; `tarefa` must outlive it.
  explicit TDocumentoImportacaoNfeRegistros(TTarefaImportacaoNfe& tarefa);
  ~TDocumentoImportacaoNfeRegistros();
  TDocumentoImportacaoNfeRegistros(const TDocumentoImportacaoNfeRegistros&) = delete;
  TDocumentoImportacaoNfeRegistros& operator=(const TDocumentoImportacaoNfeRegistros&) = delete;

  // Sets both enrolment flags for the document month AnoMes from the
  // company folder's EQSMPND.QD (neither when it cannot be read).
  void carregarEnquadramentoSimplesNacional();
  // Looks Ncm up in CONVNCMT for the scheme CodigoConversaoNcmTabelas, then
  // its other form (eight digits + "00", or ten ending in "00" cut to eight),
  // which Ncm keeps whatever the answer; stConversaoNcmPC holds the row.
  bool buscarConversaoNcmPisCofins();
  // Adds the item's "vProd" to the totaliser of Ncm when Ncm has Simples
  // Nacional rows.
  void acumularTotalizadorNcm(const plat::xml::Node& item);
  // "00" becomes "00000000"; anything else is returned unchanged.
  static std::string normalizarNcm(const std::string& ncm);
  // The totaliser of the document's Ncm, created with the value 0 when
  // missing.
  TTotalizadorNcmSimplesNacional& obterTotalizadorNcm();

  // ---- Record fields and shared readers (TDocumentoImportacaoNfeCampos.cpp) ----
  // A record is "|" + code, "|" + each field, "|" + CR LF. Every field value
  // loses its "|" and has CR and LF turned into blanks on its way in, so no
  // text from the document or a desktop table can cut a record.

  // Appends "|" + the value to the stream (Arquivo when none is named).
  void escreverCampo(std::string_view texto);
  void escreverCampo(std::string_view texto, std::string& fluxo);
  // Ends the current record of the stream: "|" + CR LF.
  void encerrarRegistro();
  void encerrarRegistro(std::string& fluxo);
  // An empty field when `vazio`, else the value (into Arquivo).
  void escreverCampoOuVazio(std::string_view texto, bool vazio);
  static std::string valorOuVazio(const std::string& texto, bool vazio);
  // A decimal-comma number padded to at least n decimals, never rounded or
  // cut: "" gives "0,00" (n 2), "7" gives "7,00000" (n 5), "12,5" "12,50".
  static std::string completarDecimais(std::string texto, int n);
  // A double as a field: the shortest general form (15 significant digits,
  // decimal comma), padded to two decimals.
  static std::string formatarValorDuasCasas(double valor);
  // The value with two decimals, ties away from zero on its exact binary
  // value, read back as a double.
  static double arredondar(double valor);
  void incrementarQuantidadeRegistros() { ++QuantidadeRegistros; }
  // Counts itself and writes |9999|count| into Arquivo.
  void gerarRegistro9999();
  // "02" cancelled; "08" for series 890-899 and 910-919, or an exit that
  // refers to an ECF; else "00". A "serie" that is not a whole number throws
  // plat::Exception (a missing one counts 0).
  std::string obterSituacaoDocumento(const plat::xml::Node& ide, bool cancelado);
  // 1 in cash ("indPag" 0), 2 otherwise, 3 when not stated.
  int obterIndicadorPagamento() const;
  // The amount after `chave` in that text, 0 when absent. Of the number, a
  // last "," or "." followed by one or two digits that end it is the decimal
  // separator and other separators group thousands; without one the digits
  // are whole reais.
  double extrairValorFunrural(const std::string& chave) const;
  // ValorFunrural: the stated "VALOR" of an entry, 0 for an exit.
  void calcularValorFunrural();

  // The document's first element of that name: the root itself, or below
  // it; null without a document.
  static plat::xml::Node elementoDocumento(const plat::xml::Document* documento, std::string_view nome);

  // ---- The import file's frame (TTarefaImportacaoNfeArquivo.cpp) ----
  // 0000: the company's own side of the document (emit when its inscription
  // is the company CNPJ, else dest).
  void gerarRegistro0000();
  // 0150: the other party; nothing when it has no inscription and is not
  // foreign (UF "EX").
  void gerarRegistro0150();
  // Entries: the found supplier's ledger account, else "9999"; exits: "".
  std::string getContaContabilParticipante();
  // Arquivo in Windows-1252 ("?" for what it cannot hold) followed by the
  // integrity stamp of those bytes.
  std::string textoArquivoImportacao() const;

  // ---- The document's import files (TDocumentoImportacaoNfe.cpp) ----
  // Nature, party UF, entry flag and payment form of the link search.
  void definirNaturezaEEntrada(const std::string& emitente);
  // Fills Arquivo with the document's records in the file's order; false
  // when an item's product could not be resolved (the document is then
  // abandoned and Arquivo is not a file).
  bool gerarArquivoImportacao(bool cancelado);
  // Empties the eleven streams and the lists of items and units, between
  // two parts of a document split by CFOP.
  void limparFluxos();
  // Documento as the part of that CFOP: the other items' cProd becomes
  // "FORADESM" and the totals (ICMSTot, ISSQNtot's vServ) are the part's own.
  void recalcularTotaisParte(const std::string& cfop);
  // The stamped texts of the document's import files: one for the whole
  // document, or one per CFOP of its items when the company is in the
  // Simples Nacional or its settings ask for it. Empty when nothing is to
  // be imported (no item with a CFOP, or any part abandoned). Documento is
  // left as it was.
  std::vector<std::string> desmembrarDocumentoPorCfop(bool cancelado);

  // ---- Item pass (TDocumentoImportacaoNfeItens.cpp) ----
  // The document's history, CFOP and nature from the items' links; linked
  // items get "CFOP_Orig" and the link's CFOP.
  void selecionarHistoricoDocumento();
  // Writes every item's records and accumulates the document amounts; each
  // item leaves the document once processed.
  void processarItens(bool cancelado);
  // The item's share of a document value ("vOutro", "vFrete", "vSeg",
  // "vDesc"): its own when present (or when items carry their own), else
  // prorated by "vProd" (0 when the document's vProd is 0).
  double getValorRateadoItem(const plat::xml::Node& item, const std::string& nome) const;

  // ---- Document and item records (TDocumentoImportacaoNfeRegistrosC.cpp) ----
  void gerarRegistroC100(bool cancelado);
  void gerarRegistroC110(bool cancelado);

  // ---- Tax-reform records (TDocumentoImportacaoNfeRtc.cpp) ----
  // The item's tax-reform records, C171 to C180 in that order.
  void gerarRegistrosRtc(const plat::xml::Node& item);
  void gerarRegistroC171Rtc(const plat::xml::Node& item);
  void gerarRegistroC172Rtc(const plat::xml::Node& item);
  void gerarRegistroC173Rtc(const plat::xml::Node& item);
  void gerarRegistroC174Rtc(const plat::xml::Node& item);
  void gerarRegistroC175Rtc(const plat::xml::Node& item);
  void gerarRegistroC176Rtc(const plat::xml::Node& item);
  void gerarRegistroC177Rtc(const plat::xml::Node& item);
  void gerarRegistroC178Rtc(const plat::xml::Node& item);
  void gerarRegistroC179Rtc(const plat::xml::Node& item);
  void gerarRegistroC180Rtc(const plat::xml::Node& item);
  void gerarRegistro900Rtc();

  // ---- Nature, information, observation and adjustment records
  //      (TDocumentoImportacaoNfeObservacoes.cpp) ----
  void gerarRegistro0400(const plat::xml::Node& dest, const std::string& codigo);
  void gerarRegistroC195();
  void coletarAjustesC197(const plat::xml::Node& item, const std::string& codigoProduto);
  void gerarRegistrosC197();

  // ---- Extension records (TDocumentoImportacaoNfeExtensoes.cpp) ----
  void gerarRegistrosSimplesNacional(bool cancelado);
  void gerarRegistro300();
  void gerarRegistro600(bool cancelado);

  // ---- Product, supplier and unit look-ups (TDocumentoImportacaoNfeProdutos.cpp) ----
  // Tables of the company folder (the task's DiretorioExplicito); every data
  // source opened here is closed on every path, and nothing created is
  // rolled back.

  // The item's product code for C170 field 3: for an exit the item's
  // "cProd"; for an entry the company's own code through the supplier's
  // product link, creating the supplier, and (when the settings allow it)
  // the product, its unit and the link. "" when none: a task log row (10001)
  // says why and CancelarConversaoArquivo is set.
  std::string resolverCodigoProduto(const plat::xml::Node& item);
  // The supplier code of the participant InscricaoEnvolvido (by CNPJ, or by
  // CPF for fewer than 12 characters), created from the document when
  // missing; 0 when still not found.
  int32_t buscarFornecedor();
  // A new product from the item under the next own code; the code.
  std::string criarProduto(const plat::xml::Node& item);
  // "VORN" + the number after the highest own code of that form, skipping
  // codes that exist under another internal number.
  std::string proximoCodigoProprio();

  // ---- Fields (plain getters and setters) ----

  const std::string& getInscricaoEnvolvido() const { return InscricaoEnvolvido; }
  void setInscricaoEnvolvido(const std::string& v) { InscricaoEnvolvido = v; }
  uint32_t getAnoMes() const { return AnoMes; }
  void setAnoMes(uint32_t v) { AnoMes = v; }
  int16_t getCfop() const { return Cfop; }
  void setCfop(int16_t v) { Cfop = v; }
  int32_t getHistorico() const { return Historico; }
  void setHistorico(int32_t v) { Historico = v; }
  const std::string& getNaturezaOperacao() const { return NaturezaOperacao; }
  void setNaturezaOperacao(const std::string& v) { NaturezaOperacao = v; }
  const std::string& getNaturezaOperacaoEntrada() const { return NaturezaOperacaoEntrada; }
  void setNaturezaOperacaoEntrada(const std::string& v) { NaturezaOperacaoEntrada = v; }
  IndicadorEmitente getIndicadorDoEmitente() const { return IndicadorDoEmitente; }
  void setIndicadorDoEmitente(IndicadorEmitente v) { IndicadorDoEmitente = v; }
  // "0" or "1".
  std::string getIndicadorDoEmitenteTexto() const { return std::to_string(static_cast<int>(IndicadorDoEmitente)); }
  int16_t getClassificacaoAjusteSN() const { return ClassificacaoAjusteSN; }
  void setClassificacaoAjusteSN(int16_t v) { ClassificacaoAjusteSN = v; }
  int16_t getClassificacaoAjusteSNServico() const { return ClassificacaoAjusteSNServico; }
  void setClassificacaoAjusteSNServico(int16_t v) { ClassificacaoAjusteSNServico = v; }
  double getValorOutrasIcms() const { return ValorOutrasIcms; }
  void setValorOutrasIcms(double v) { ValorOutrasIcms = v; }
  double getValorIsentasIcms() const { return ValorIsentasIcms; }
  void setValorIsentasIcms(double v) { ValorIsentasIcms = v; }
  double getBaseCalculoIcmsStFcp() const { return BaseCalculoIcmsStFcp; }
  void setBaseCalculoIcmsStFcp(double v) { BaseCalculoIcmsStFcp = v; }
  double getValorIcmsStFcp() const { return ValorIcmsStFcp; }
  void setValorIcmsStFcp(double v) { ValorIcmsStFcp = v; }
  double getValorFcpDestino() const { return ValorFcpDestino; }
  void setValorFcpDestino(double v) { ValorFcpDestino = v; }
  double getIcmsUfDestino() const { return IcmsUfDestino; }
  void setIcmsUfDestino(double v) { IcmsUfDestino = v; }
  double getIcmsUfRemetente() const { return IcmsUfRemetente; }
  void setIcmsUfRemetente(double v) { IcmsUfRemetente = v; }
  double getValorFunrural() const { return ValorFunrural; }
  void setValorFunrural(double v) { ValorFunrural = v; }
  double getValorMercadorias() const { return ValorMercadorias; }
  void setValorMercadorias(double v) { ValorMercadorias = v; }
  double getBaseCalculoIcmsDiferencialAliquota() const { return BaseCalculoIcmsDiferencialAliquota; }
  void setBaseCalculoIcmsDiferencialAliquota(double v) { BaseCalculoIcmsDiferencialAliquota = v; }
  double getValorIcmsDiferencialAliquota() const { return ValorIcmsDiferencialAliquota; }
  void setValorIcmsDiferencialAliquota(double v) { ValorIcmsDiferencialAliquota = v; }
  ContaGrafica getTipoDiferencaAliquotaIcms() const { return TipoDiferencaAliquotaIcms; }
  void setTipoDiferencaAliquotaIcms(ContaGrafica v) { TipoDiferencaAliquotaIcms = v; }
  TipoLancamento getTipoDoLancamento() const { return TipoDoLancamento; }
  void setTipoDoLancamento(TipoLancamento v) { TipoDoLancamento = v; }
  Apuracao getTipoApuracao() const { return TipoApuracao; }
  void setTipoApuracao(Apuracao v) { TipoApuracao = v; }
  bool getEmpresaEnquadradaNoSimplesNacional() const { return EmpresaEnquadradaNoSimplesNacional; }
  void setEmpresaEnquadradaNoSimplesNacional(bool v) { EmpresaEnquadradaNoSimplesNacional = v; }
  bool getEmpresaEnquadradaNoMei() const { return EmpresaEnquadradaNoMei; }
  void setEmpresaEnquadradaNoMei(bool v) { EmpresaEnquadradaNoMei = v; }
  bool getCancelarConversaoArquivo() const { return CancelarConversaoArquivo; }
  void setCancelarConversaoArquivo(bool v) { CancelarConversaoArquivo = v; }
  bool getDescontoNosItens() const { return DescontoNosItens; }
  void setDescontoNosItens(bool v) { DescontoNosItens = v; }
  bool getOutrosValoresNosItens() const { return OutrosValoresNosItens; }
  void setOutrosValoresNosItens(bool v) { OutrosValoresNosItens = v; }
  bool getFreteNosItens() const { return FreteNosItens; }
  void setFreteNosItens(bool v) { FreteNosItens = v; }
  bool getSeguroNosItens() const { return SeguroNosItens; }
  void setSeguroNosItens(bool v) { SeguroNosItens = v; }
  int32_t getQuantidadeRegistros() const { return QuantidadeRegistros; }
  void setQuantidadeRegistros(int32_t v) { QuantidadeRegistros = v; }
  const std::string& getNcm() const { return Ncm; }
  void setNcm(const std::string& v) { Ncm = v; }
  bool getAquisicaoDieselParana() const { return AquisicaoDieselParana; }
  void setAquisicaoDieselParana(bool v) { AquisicaoDieselParana = v; }

  // Record images (Windows-1252 bytes, as the files hold them).
  std::string stHistorico;
  std::optional<std::string> stFornecedor;  // empty until the document's supplier is found
  std::string stVinculoProduto;
  std::string stConversaoNcmPC;

  // The parsed NF-e, or one CFOP part of it.
  std::unique_ptr<plat::xml::Document> Documento;
  // The eleven record streams of one import file.
  std::string Arquivo, DetalhamentoItens, Itens, Unidades, Naturezas, Observacoes, TabelaInformacaoComplementar,
      InformacaoComplementarDocumentos, InformacaoComplementarNotaFiscal, ObservacoesLancamentos, Duplicatas;
  std::set<std::string> ListaItens;     // products already written for the document
  std::set<std::string> ListaUnidades;  // units already written (0190)
  // CFOP -> copy of the whole document, for the split by CFOP.
  std::map<std::string, std::unique_ptr<plat::xml::Document>> ListaDesmembramentoCfop;
  // Adjustment code and its adjustment, in the order collected (a code may
  // come more than once).
  std::vector<std::pair<std::string, TRegistroC197>> ListaRegistrosC197;
  std::map<std::string, TTotalizadorNcmSimplesNacional> ListaTotalizadoresNcmSimplesNacional;

 private:
  // ---- Steps of the records above, for the document's own use (the
  //      conditions, the smaller records, the product and unit writes) ----
  // The text after "FUNRURAL" in the tax authority's information, else in
  // the taxpayer's; "" when neither has it.
  std::string obterTextoFunrural() const;
  // The tax flags of the link search from the document's totals.
  void definirTributosDocumento();
  // The other party's inscription (the recipient's when the company emitted).
  void definirInscricaoEnvolvido();
  void definirIndicadorDoEmitente();
  // stHistorico := the HIST record of Historico in the group folder (an
  // empty image when there is none).
  void carregarHistorico();
  // Entries: items whose links agree (link CFOP and history) take the CFOP
  // of the first of them, so they fall into one part.
  void unificarCfopsEntrada();
  // Conditions of the document in hand, shared by the record writers.
  bool isEntrada() const;
  bool isSerie910() const;
  bool isEntradaSerie910() const { return isEntrada() && isSerie910(); }
  bool isIcmsNaoCreditado() const;
  bool isCodigoDifalAplicavel();
  // A field of the history record.
  int campoHistorico(const std::string& nome);
  void gerarRegistroC101();
  // The item's C170, with its unit and product records, its tax-reform
  // records and its C197 adjustments (nothing for an item not detailed).
  void gerarRegistroC170(const plat::xml::Node& item, const plat::xml::Node& icms, const std::string& natureza);
  bool detalharItens() const;
  void gerarRegistro0460Difal(const plat::xml::Node& dest);
  // The information code of the text ("" and nothing written when the
  // company does not keep them).
  std::string gerarRegistro0450(const std::string& descricao);
  // The observation code of the text, written as 0460.
  std::string gerarRegistro0460(const std::string& texto);
  void gerarRegistroC195BeneficioFiscal();
  void gerarRegistroC195Difal();
  void gerarRegistroC197Difal(const plat::xml::Node& item);
  // The Simples Nacional adjustment code of an entry item; may rewrite the
  // item's "pCredSN" and "vCredICMSSN".
  std::string obterCodigoAjusteSimplesNacional(const plat::xml::Node& item);
  // _QW_0201_ per Simples Nacional conversion row of the NCM.
  void gerarRegistro0201(const std::string& ncm);
  void gerarRegistro0190(const std::string& unidade);
  void gerarRegistro0200(const std::string& produto, const plat::xml::Node& item);
  void gerarRegistro0220(const std::string& produto, const plat::xml::Node& item);
  // PSFTCV's factor of the product number and unit as text, "1" when none.
  std::string buscarFatorConversao(const std::string& produto, const std::string& unidade);
  void criarFornecedor();
  std::string buscarVinculoProduto(const std::string& fornecedor, const std::string& codigoFornecedor);
  void inserirVinculoProduto(int32_t fornecedor, const std::string& codigoFornecedor, const std::string& codigoProprio);
  void garantirUnidadeMedida(const std::string& unidade);
  void inserirTabelaPisCofins(int32_t produto);
  void inserirAjustesSimplesNacional(int32_t produto);
  static std::string getDescricaoUnidade(const std::string& unidade);

  TTarefaImportacaoNfe& Tarefa;

  std::string InscricaoEnvolvido;
  uint32_t AnoMes = 0;
  int16_t Cfop = 0;
  int32_t Historico = 0;
  std::string NaturezaOperacao;
  std::string NaturezaOperacaoEntrada;
  IndicadorEmitente IndicadorDoEmitente = iePropria;
  int16_t ClassificacaoAjusteSN = 0;
  int16_t ClassificacaoAjusteSNServico = 0;
  double ValorOutrasIcms = 0, ValorIsentasIcms = 0, BaseCalculoIcmsStFcp = 0, ValorIcmsStFcp = 0, ValorFcpDestino = 0,
         IcmsUfDestino = 0, IcmsUfRemetente = 0, ValorFunrural = 0, ValorMercadorias = 0,
         BaseCalculoIcmsDiferencialAliquota = 0, ValorIcmsDiferencialAliquota = 0;
  ContaGrafica TipoDiferencaAliquotaIcms = cgDebitoIncluidoEmContaGraficaNaoCreditado;
  TipoLancamento TipoDoLancamento = tlParaEntradasDeComprasDeImobilizadoOuMaterialDeUsoEConsumo;
  Apuracao TipoApuracao = aVencimentoNoUltimoDiaDoMes;
  bool EmpresaEnquadradaNoSimplesNacional = false;
  bool EmpresaEnquadradaNoMei = false;
  bool CancelarConversaoArquivo = false;
  bool DescontoNosItens = false, OutrosValoresNosItens = false, FreteNosItens = false, SeguroNosItens = false;
  int32_t QuantidadeRegistros = 0;
  std::string Ncm;
  bool AquisicaoDieselParana = false;
};
