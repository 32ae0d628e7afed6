#pragma once
// The NF-e import task (type 10015): per company of its list, the NF-e XML
// files of the company's import folder in the fiscal-books program EFQW
// become import files of that program.
//
// This unit holds the task's state, its owned objects, its own data modules
// and data sources, and the operations on settings and enrolment. A task
// object and everything in it belong to the thread that runs it: the
// record-engine tables are the task's own (never a process-wide module's), so
// two runs in two companies never mix records.
//
// Folders are kept in Windows form, as messages show them; each one is
// mapped to a local path (caminhoLocalDesktop) where it reaches a file or the
// record engine.
//
// A run reads the systems folder and the import folder's setting once; the
// tables the look-ups read stay open for the company's documents and are
// closed when the company ends (fecharTabelasEmpresa), on every path. While
// they are open, other programs may read those tables but their writes wait,
// as for any reader of the engine.
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/tasks/fiscal/TConfiguracoesInterligacao.h"
#include "server/tasks/fiscal/TDMFornecedores.h"
#include "server/tasks/fiscal/TDMInterligacoesEfqw.h"
#include "server/tasks/fiscal/TInformacoesComplementares.h"
#include "server/tasks/fiscal/TParametrosBuscaHistorico.h"
#include "server/tasks/fiscal/TRegistroC197.h"
#include "server/tasks/fiscal/TServicoValidacaoNcm.h"
#include "server/tasks/fiscal/TVinculoImportacaoDocumento.h"

namespace plat::xml {
class Document;
class Node;
}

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

class TTarefaImportacaoNfe : public TTarefaControllerDireruzi {
 public:
  // Builds the owned objects, the task's own tables and the eight data
  // sources; opens no file.
  TTarefaImportacaoNfe();
  ~TTarefaImportacaoNfe() override;

  // ---- Operations on the company's settings and enrolment ----

  // True when the settings admit the document: Operacao 0, or an entry with
  // 1, or an exit with 2 (any other value admits none).
  bool documentoAtendeOperacao() const;
  // The company's CNPJ from stEmpresa, or its responsible person's CPF when
  // the CNPJ is empty.
  std::string getInscricaoEmpresa() const;
  // Sets both enrolment flags for the document month AnoMes from the
  // company folder's EQSMPND.QD (neither when it cannot be read).
  void carregarEnquadramentoSimplesNacional();
  // See ArquivoUtf8.h; `arquivo` in Windows form.
  void prepararArquivoUtf8(const std::string& arquivo);
  // Reads the company's CONFINT record (DADOSGERAIS of the systems folder)
  // by getInscricaoEmpresa. False, with an error message posted and the
  // other settings left as they were, when the company has none.
  bool carregarConfiguracoesInterligacao();
  // The IPI CST through CONVCSTI for the scheme CodigoConversaoIpi (the CST
  // read as an integer), at least two characters; unchanged when the scheme
  // has no row for it. A CST that is not a whole number throws
  // plat::Exception.
  std::string converterCstIpi(const std::string& cst);
  // Looks Ncm up in CONVNCMT for the scheme CodigoConversaoNcmTabelas, then
  // its other form (eight digits + "00", or ten ending in "00" cut to eight),
  // which Ncm keeps whatever the answer; stConversaoNcmPC holds the row.
  bool buscarConversaoNcmPisCofins();
  // Positions DSConversaoNcmSimplesNacional on the CONVNCMS rows of the
  // scheme and exactly that NCM (its Eof tells when they are exhausted).
  void posicionarConversaoSimplesNacional(const std::string& ncm);
  // The CONVNCMS rows of the scheme and that NCM as record images, in the
  // order the positioned data source shows them. Read once per open of the
  // table and kept: the table is held against writers while it is open.
  // The reference lives until the next call.
  const std::vector<std::string>& linhasConversaoSimplesNacional(const std::string& ncm);
  // Adds the item's "vProd" to the totaliser of Ncm when Ncm has Simples
  // Nacional rows.
  void acumularTotalizadorNcm(const plat::xml::Node& item);
  // ---- Record fields and shared readers (TTarefaImportacaoNfeCampos.cpp) ----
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
  // An XML date (YYYY-MM-DD...) as DDMMYYYY; `invertida`: YYYYMMDD, and a
  // YYYY-MM text as YYYYMM. Missing positions give nothing.
  static std::string formatarDataXml(std::string_view texto, bool invertida = false);
  // A double as a field: the shortest general form (15 significant digits,
  // decimal comma), padded to two decimals.
  static std::string formatarValorDuasCasas(double valor);
  // The value with two decimals, ties away from zero on its exact binary
  // value, read back as a double.
  static double arredondar(double valor);
  void incrementarQuantidadeRegistros() { ++QuantidadeRegistros; }
  // Counts itself and writes |9999|count| into Arquivo.
  void gerarRegistro9999();
  // Windows form: systems folder + "DADOSGERAIS\EFQW\" + "Pre_Processados\"
  // or "Arquivos_Importar\", as the run's first call found them.
  std::string getPastaArquivosImportacao();
  // "02" cancelled; "08" for series 890-899 and 910-919, or an exit that
  // refers to an ECF; else "00". A "serie" that is not a whole number throws
  // plat::Exception (a missing one counts 0).
  std::string obterSituacaoDocumento(const plat::xml::Node& ide, bool cancelado);
  // 1 in cash ("indPag" 0), 2 otherwise, 3 when not stated.
  int obterIndicadorPagamento() const;
  // The text after "FUNRURAL" in the tax authority's information, else in
  // the taxpayer's; "" when neither has it.
  std::string obterTextoFunrural() const;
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
  // A party's CNPJ, or its CPF when it has none.
  static std::string inscricaoParte(const plat::xml::Node& no);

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
  // The packed DOS date-time of the moment in decimal, the sequence number,
  // ".spedqw".
  static std::string nomeArquivoImportacao(double momento, int sequencia);
  // Publishes textoArquivoImportacao in the import folder under the first
  // free name of the task's clock, never replacing a file; the name. Within
  // one DOS date-time the sequence goes on from the last name this task
  // took (or tried), so a run does not try again the names it has taken. A
  // missing folder or a write error throws plat::Exception and leaves
  // nothing behind.
  std::string salvarArquivoImportacao();

  // Publishes bytes already stamped (textoArquivoImportacao) the same way.
  std::string salvarArquivoImportacao(const std::string& texto);

  // ---- One document's import files (TTarefaImportacaoNfeDocumento.cpp) ----
  // The items from the first "det": a single other element between two
  // items is stepped over, two in a row end the walk.
  static std::vector<plat::xml::Node> itensDocumento(const plat::xml::Node& primeiro);
  // The tax flags of the link search from the document's totals.
  void definirTributosDocumento();
  // The other party's inscription (the recipient's when the company emitted).
  void definirInscricaoEnvolvido();
  void definirIndicadorDoEmitente();
  // stHistorico := the HIST record of Historico in the group folder (an
  // empty image when there is none).
  void carregarHistorico();
  // Fills Arquivo with the document's records in the file's order; false
  // when an item's product could not be resolved (the document is then
  // abandoned and Arquivo is not a file).
  bool gerarArquivoImportacao(bool cancelado);
  // Empties the eleven streams and the lists of items and units.
  void limparFluxos();
  // Entries: items whose links agree (link CFOP and history) take the CFOP
  // of the first of them, so they fall into one part.
  void unificarCfopsEntrada();
  // Documento as the part of that CFOP: the other items' cProd becomes
  // "FORADESM" and the totals (ICMSTot, ISSQNtot's vServ) are the part's own.
  void recalcularTotaisParte(const std::string& cfop);
  // The stamped texts of the document's import files: one for the whole
  // document, or one per CFOP of its items when the company is in the
  // Simples Nacional or its settings ask for it. Empty when nothing is to
  // be imported (no item with a CFOP, or any part abandoned). Documento is
  // left as it was.
  std::vector<std::string> desmembrarDocumentoPorCfop(bool cancelado);

  // ---- The run (TTarefaImportacaoNfeExecucao.cpp) ----
  // Per company of the list, until the run is asked to stop: its folders,
  // record, settings and import folder. A work group that is not one plain
  // folder name is posted and ends the first company 10005, no folder built.
  void Executar() override;
  // stEmpresa and the engine's folders (this thread's) for the company.
  void carregarEmpresa(int codigo);
  // The names in the import folder ending in ".XML" in any case that are
  // not folders, in byte order; none when the folder is missing.
  std::vector<std::string> listarArquivosXml();
  // Every XML file of the import folder, moved to the processed folder
  // when its import files were written, else to the not-processed one.
  // First settles what an earlier run left half done (see the batch
  // below). Throws plat::Exception when a folder cannot be made, a move
  // fails or a batch cannot be published; the files not yet moved stay in
  // the import folder.
  void processarArquivosEmpresa();
  // True when the file's import files were written to the batch (the file
  // `nome` of the import folder, `arquivo` its Windows path). A document of
  // another emitter with tpNF 0, one of an excluded operation, one
  // abandoned, one without a CFOP to split by, one whose conversion failed
  // and one without an import folder to publish in (logged) are not.
  // Throws, before writing anything, when the processed folder cannot be
  // made, and when its files cannot be written (nothing of it left).
  bool processarArquivo(const std::string& arquivo, const std::string& nome, bool cancelado);

  // ---- Publication in batches (TTarefaImportacaoNfeLote.cpp) ----
  // A company's documents are published in batches so that one durability
  // point serves a batch instead of one sync per file. Each file waits
  // under a temporary name in the import folder, ".importacao-<id>-<n>"
  // (a name the fiscal-books program never picks up), whose <id> stands for
  // its document (processed folder and name). A batch goes, each step
  // durable before the next one starts:
  //   1. its files written (processarArquivo);
  //   2. all of them synced at once, then the import folder;
  //   3. acknowledgement: each source moved to the processed folder, both
  //      folders synced;
  //   4. publication: each file renamed to its name, never replacing one,
  //      in the documents' order; the import folder synced.
  // Steps 2 to 4 of a batch run beside the conversion of the next one, on
  // a thread of their own that touches only files and the name search.
  // A failure before 3 removes the batch's files and its sources stay to be
  // imported again. From 3 on, what is left (a crash, a failed move or
  // rename) is settled at the company's next processing by
  // resolverPublicacoesPendentes: files of documents whose source is
  // still in the import folder are removed, those of acknowledged documents
  // published. So a document is either acknowledged with its files or left
  // to be imported again, and no file is ever published twice.
  static constexpr std::size_t kDocumentosPorLote = 256;
  static constexpr std::size_t kArquivosPorLote = 256;
  // The documents of a batch, at most (for the tests; 1 at least).
  void setDocumentosPorLote(std::size_t n) { DocumentosPorLote = std::max<std::size_t>(1, n); }
  // Step 1 for one document of the current company: its stamped texts
  // (textoArquivoImportacao) written, not synced. Throws plat::Exception
  // when the import folder is missing or a write fails; the document's
  // files written so far are removed, the batch stays as it was.
  void incluirNoLote(const std::string& nome, const std::vector<std::string>& textos);
  // Hands the batch over to steps 2 to 4 beside the work that follows,
  // after waiting for the batch handed over before; the batch is empty
  // afterwards. Throws plat::Exception when the batch before failed (see
  // above for what it leaves).
  void enviarLote();
  // enviarLote, then waits for that batch: every document written so far
  // is acknowledged and published when it returns. Throws as enviarLote.
  void concluirLote();
  // Waits for the batch handed over (what its failure left is settled by
  // the next look) and removes the files of the one being written without
  // acknowledging anything.
  void descartarLote() noexcept;
  // The current company's files left by an earlier run: published when the
  // document was acknowledged, removed when its source is still waiting.
  // The import folder is looked at once per run.
  void resolverPublicacoesPendentes();
  // The waiting name of the nth file of the document `nome` whose processed
  // folder is `pastaProcessados` (local).
  static std::string nomeArquivoEspera(const std::string& pastaProcessados, const std::string& nome, std::size_t n);
  // Nature, party UF, entry flag and payment form of the link search.
  void definirNaturezaEEntrada(const std::string& emitente);

  // ---- Item pass (TTarefaImportacaoNfeItens.cpp) ----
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

  // Conditions of the document in hand, shared by the record writers.
  bool isEntrada() const { return Parametros.getEntrada(); }
  bool isSerie910() const;
  bool isEntradaSerie910() const { return isEntrada() && isSerie910(); }
  bool isIcmsNaoCreditado() const;
  bool isCodigoDifalAplicavel();
  bool isEmpresaSantaCatarina();
  // Fields of the company and history records.
  std::string getUfEmpresa();
  bool getEmpresaIpi();
  bool getEmpresaGeracaoSped();
  int campoHistorico(const std::string& nome);

  // ---- Document and item records (TTarefaImportacaoNfeRegistrosC.cpp) ----
  void gerarRegistroC100(bool cancelado);
  void gerarRegistroC101();
  void gerarRegistroC110(bool cancelado);
  // The item's C170, with its unit and product records, its tax-reform
  // records and its C197 adjustments (nothing for an item not detailed).
  void gerarRegistroC170(const plat::xml::Node& item, const plat::xml::Node& icms, const std::string& natureza);
  bool detalharItens() const;

  // ---- Tax-reform records (TTarefaImportacaoNfeRtc.cpp) ----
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
  //      (TTarefaImportacaoNfeObservacoes.cpp) ----
  void gerarRegistro0400(const plat::xml::Node& dest, const std::string& codigo);
  void gerarRegistro0460Difal(const plat::xml::Node& dest);
  // The information code of the text ("" and nothing written when the
  // company does not keep them).
  std::string gerarRegistro0450(const std::string& descricao);
  // The observation code of the text, written as 0460.
  std::string gerarRegistro0460(const std::string& texto);
  void gerarRegistroC195();
  void gerarRegistroC195BeneficioFiscal();
  void gerarRegistroC195Difal();
  void gerarRegistroC197Difal(const plat::xml::Node& item);
  void coletarAjustesC197(const plat::xml::Node& item, const std::string& codigoProduto);
  // The Simples Nacional adjustment code of an entry item; may rewrite the
  // item's "pCredSN" and "vCredICMSSN".
  std::string obterCodigoAjusteSimplesNacional(const plat::xml::Node& item);
  void gerarRegistrosC197();

  // ---- Extension records (TTarefaImportacaoNfeExtensoes.cpp) ----
  // _QW_0201_ per Simples Nacional conversion row of the NCM.
  void gerarRegistro0201(const std::string& ncm);
  void gerarRegistrosSimplesNacional(bool cancelado);
  void gerarRegistro300();
  void gerarRegistro600(bool cancelado);

  // ---- Product and unit records (TTarefaImportacaoNfeRegistros0200.cpp) ----
  void gerarRegistro0190(const std::string& unidade);
  void gerarRegistro0200(const std::string& produto, const plat::xml::Node& item);
  void gerarRegistro0220(const std::string& produto, const plat::xml::Node& item);
  // PSFTCV's factor of the product number and unit as text, "1" when none.
  std::string buscarFatorConversao(const std::string& produto, const std::string& unidade);

  // ---- Product, supplier and unit look-ups (TTarefaImportacaoNfeProdutos.cpp) ----
  // Tables of the company folder (DiretorioExplicito); every data source
  // opened here is closed on every path, and nothing created is rolled back.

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
  void criarFornecedor();
  std::string buscarVinculoProduto(const std::string& fornecedor, const std::string& codigoFornecedor);
  void inserirVinculoProduto(int32_t fornecedor, const std::string& codigoFornecedor,
                             const std::string& codigoProprio);
  // A new product from the item under the next own code; the code.
  std::string criarProduto(const plat::xml::Node& item);
  // "VORN" + the number after the highest own code of that form, skipping
  // codes that exist under another internal number.
  std::string proximoCodigoProprio();
  void garantirUnidadeMedida(const std::string& unidade);
  void inserirTabelaPisCofins(int32_t produto);
  void inserirAjustesSimplesNacional(int32_t produto);
  static std::string getDescricaoUnidade(const std::string& unidade);

  // "00" becomes "00000000"; anything else is returned unchanged.
  static std::string normalizarNcm(const std::string& ncm);
  // The totaliser of the task's Ncm, created with the value 0 when missing.
  TTotalizadorNcmSimplesNacional& obterTotalizadorNcm();
  // The shared data folder (systems folder + "DADOSGERAIS\") as a local
  // path with its trailing '/'.
  std::string getPastaDadosGerais();
  // The company folder (DiretorioExplicito) as a local path with its
  // trailing '/'.
  std::string getPastaEmpresa() const;
  // The work group folder (systems folder + sigla + "\" + base) as a local
  // path with its trailing '/'; empty when its drive is not mapped. Throws
  // plat::Exception for a base that is not one plain folder name.
  std::string getPastaGrupo();
  // The systems folder in Windows form with its trailing '\', asked of the
  // database once per run (and once for a task used outside a run).
  const std::string& getPastaSistemasExecucao();
  // Opens the data source read-only on its table in `pasta` (local, with
  // its trailing '/') unless it is open so already, and leaves it open for
  // the next look-ups. A writer of the same data source closes it first
  // (and FecharAoSair after the write), so the next look-up opens it again
  // and sees the write.
  void abrirParaConsulta(QWDataSource& ds, const std::string& pasta);
  // Closes every data source the company's look-ups kept open. Never throws.
  void fecharTabelasEmpresa() noexcept;

  // ---- Fields (plain getters and setters) ----

  const std::string& getDiretorioArquivosImportar() const { return DiretorioArquivosImportar; }
  void setDiretorioArquivosImportar(const std::string& v) { DiretorioArquivosImportar = v; }
  const std::string& getDiretorioArquivosProcessados() const { return DiretorioArquivosProcessados; }
  void setDiretorioArquivosProcessados(const std::string& v) { DiretorioArquivosProcessados = v; }
  const std::string& getDiretorioArquivosNaoProcessados() const { return DiretorioArquivosNaoProcessados; }
  void setDiretorioArquivosNaoProcessados(const std::string& v) { DiretorioArquivosNaoProcessados = v; }
  const std::string& getDiretorioExplicito() const { return DiretorioExplicito; }
  void setDiretorioExplicito(const std::string& v) { DiretorioExplicito = v; }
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

  TParametrosBuscaHistorico& getParametros() { return Parametros; }
  TConfiguracoesInterligacao& getConfiguracoesInterligacao() { return ConfiguracoesInterligacao; }
  const TServicoValidacaoNcm& getServicoValidacaoNcm() const { return ServicoValidacaoNcm; }
  TVinculoImportacaoDocumento& getVinculoImportacaoDocumento() { return VinculoImportacaoDocumento; }
  TInformacoesComplementares& getInformacoesComplementares() { return InformacoesComplementares; }
  TObservacoes& getObjetoObservacoes() { return ObjetoObservacoes; }

  // The task's own tables. The company table (EFQW EMPRESAS) is defined here
  // with its look-up tables, apart from the registry's process-wide module.
  QWTable TBEstados{"TBEstados"};
  QWTable TBMunicEFQW{"TBMunicEFQW"};
  QWTable TBContabEFQW{"TBContabEFQW"};
  QWTable TBEmpresasEFQW{"TBEmpresasEFQW"};
  TDMInterligacoesEfqw DMInterligacoesEfqw;
  TDMFornecedores DMFornecedores;

  // Record images (Windows-1252 bytes, as the files hold them).
  std::string stEmpresa;
  std::string stHistorico;
  std::optional<std::string> stFornecedor;  // empty until the document's supplier is found
  std::string stVinculoProduto;
  std::string stConversaoNcmPC;
  std::string stConversaoNcmSN;

  // The parsed NF-e, or one CFOP part of it.
  std::unique_ptr<plat::xml::Document> Documento;
  // The eleven record streams of one import file.
  std::string Arquivo, DetalhamentoItens, Itens, Unidades, Naturezas, Observacoes,
      TabelaInformacaoComplementar, InformacaoComplementarDocumentos, InformacaoComplementarNotaFiscal,
      ObservacoesLancamentos, Duplicatas;
  std::set<std::string> ListaItens;     // products already written for the document
  std::set<std::string> ListaUnidades;  // units already written (0190)
  // CFOP -> copy of the whole document, for the split by CFOP.
  std::map<std::string, std::unique_ptr<plat::xml::Document>> ListaDesmembramentoCfop;
  // Adjustment code and its adjustment, in the order collected (a code may
  // come more than once).
  std::vector<std::pair<std::string, TRegistroC197>> ListaRegistrosC197;
  std::map<std::string, TTotalizadorNcmSimplesNacional> ListaTotalizadoresNcmSimplesNacional;

  // Declared after the tables they are bound to, so they go first.
  QWDataSource DSEmpresas{"DSEmpresas"};
  QWDataSource DSHistoricos{"DSHistoricos"};
  QWDataSource DSFornecedores{"DSFornecedores"};
  QWDataSource DSVinculosProdutos{"DSVinculosProdutos"};
  QWDataSource DSProdutos{"DSProdutos"};
  QWDataSource DSConversaoIpi{"DSConversaoIpi"};
  QWDataSource DSConversaoNcmTabelasPisCofins{"DSConversaoNcmTabelasPisCofins"};
  QWDataSource DSConversaoNcmSimplesNacional{"DSConversaoNcmSimplesNacional"};
  QWDataSource DSFatorConversao{"DSFatorConversao"};

 private:
  std::string DiretorioArquivosImportar;
  std::string DiretorioArquivosProcessados;
  std::string DiretorioArquivosNaoProcessados;
  std::string DiretorioExplicito;  // group folder + company code + "\"
  std::string InscricaoEnvolvido;
  uint32_t AnoMes = 0;
  int16_t Cfop = 0;
  int32_t Historico = 0;
  std::string NaturezaOperacao;
  std::string NaturezaOperacaoEntrada;
  IndicadorEmitente IndicadorDoEmitente = iePropria;
  int16_t ClassificacaoAjusteSN = 0;
  int16_t ClassificacaoAjusteSNServico = 0;
  double ValorOutrasIcms = 0, ValorIsentasIcms = 0, BaseCalculoIcmsStFcp = 0, ValorIcmsStFcp = 0,
         ValorFcpDestino = 0, IcmsUfDestino = 0, IcmsUfRemetente = 0, ValorFunrural = 0, ValorMercadorias = 0,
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

  TParametrosBuscaHistorico Parametros;
  TServicoValidacaoNcm ServicoValidacaoNcm;
  TConfiguracoesInterligacao ConfiguracoesInterligacao;
  TVinculoImportacaoDocumento VinculoImportacaoDocumento;
  TInformacoesComplementares InformacoesComplementares;
  TObservacoes ObjetoObservacoes;

  // Opens DSConversaoNcmSimplesNacional for the look-ups unless it is open
  // so, forgetting the rows kept from an earlier open.
  void abrirConversaoSimplesNacional();

  // What a run reads once (emptied by Executar, filled at first use).
  std::string PastaSistemasExecucao;
  std::string PastaDadosGeraisLocal;
  std::string PastaGrupoLocal;
  bool PastaGrupoLida = false;
  std::string PastaArquivosImportacaoExecucao;
  // The company folder's local path and the Windows form it was made from.
  mutable std::string PastaEmpresaWindows, PastaEmpresaLocal;
  // CONVNCMS rows (record images) per key (scheme;NCM) read since the data
  // source was opened; kept only while its file was there at the open.
  std::map<std::string, std::vector<std::string>> LinhasConversaoSN;
  bool ConversaoSNLembrada = false;
  std::vector<std::string> LinhasConversaoSNLidas;  // the last rows read when not kept
  // The DOS date-time and sequence of the last import file name tried.
  uint32_t CarimboUltimoArquivo = 0;
  int SequenciaUltimoArquivo = -1;
  // Renames the written file to the first free name of the task's clock
  // (see salvarArquivoImportacao); the name.
  std::string publicarArquivo(const std::filesystem::path& pasta, const std::filesystem::path& temporario);

  // The batch being written: each document's name and files, in order.
  struct DocumentoLote {
    std::string nome;
    std::vector<std::filesystem::path> arquivos;
  };
  std::vector<DocumentoLote> Lote;
  std::size_t ArquivosNoLote = 0;
  std::size_t DocumentosPorLote = kDocumentosPorLote;
  // Steps 2 to 4 for a batch taken out of Lote; the folders local: the
  // files', the sources' and the processed one, with their Windows forms
  // for the messages.
  struct PastasLote {
    std::filesystem::path arquivos, importar, processados;
    std::string importarWindows, processadosWindows;
  };
  void concluir(const std::vector<DocumentoLote>& lote, const PastasLote& pastas);
  // The batch handed over and its folders, the thread's alone until
  // LoteEmCurso is done (declared last: its end waits for the thread).
  std::vector<DocumentoLote> LoteEnviado;
  PastasLote PastasEnviadas;
  std::future<void> LoteEmCurso;
  // The company's processed folder, local (the documents' identity), and
  // whether this company's processing made sure it exists.
  std::string PastaProcessadosLocal;
  bool PastaProcessadosCriada = false;
  // The import files' folder, local, looked up once per company; empty
  // when it is not there.
  std::filesystem::path PastaPublicacaoLocal;
  bool PastaPublicacaoLida = false;
  const std::filesystem::path& pastaPublicacao();
  // Files left by earlier runs per document id, read at the run's first
  // look (emptied by Executar).
  std::map<std::string, std::vector<std::filesystem::path>> PendentesExecucao;
  bool PendentesLidos = false;
};
