#pragma once
// The NF-e import task (type 10015): per company of its list, the NF-e XML
// files of the company's import folder in the fiscal-books program EFQW
// become import files of that program.
//
// This unit holds the company loop, the settings, the task's own data
// modules and data sources, the look-ups several documents share, and the
// publication of the import files. Each XML file becomes a
// TDocumentoImportacaoNfe (TDocumentoImportacaoNfe.h) that writes the
// records and is dropped with the file. A task object and everything in it
// belong to the thread that runs it: the record-engine tables are the
// task's own (never a process-wide module's), so two runs in two companies
// never mix records.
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
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"
#include "server/tasks/fiscal/TConfiguracoesInterligacao.h"
#include "server/tasks/fiscal/TDMFornecedores.h"
#include "server/tasks/fiscal/TDMInterligacoesEfqw.h"
#include "server/tasks/fiscal/TInformacoesComplementares.h"
#include "server/tasks/fiscal/TParametrosBuscaHistorico.h"
#include "server/tasks/fiscal/TServicoValidacaoNcm.h"
#include "server/tasks/fiscal/TVinculoImportacaoDocumento.h"

namespace plat::xml {
class Document;
class Node;
}  // namespace plat::xml

class TDocumentoImportacaoNfeRegistros;

class TTarefaImportacaoNfe : public TTarefaControllerDireruzi {
 public:
  // Builds the owned objects, the task's own tables and the eight data
  // sources; opens no file.
  TTarefaImportacaoNfe();
  ~TTarefaImportacaoNfe() override;

  // ---- The run (TTarefaImportacaoNfeExecucao.cpp) ----
  // Per company of the list, until the run is asked to stop: its folders,
  // record, settings and import folder. A work group that is not one plain
  // folder name is posted and ends the first company 10005, no folder built.
  void Executar() override;

  // ---- Operations on the company's settings and enrolment ----

  // True when the settings admit the document: Operacao 0, or an entry with
  // 1, or an exit with 2 (any other value admits none).
  bool documentoAtendeOperacao() const;
  // The company's CNPJ from stEmpresa, or its responsible person's CPF when
  // the CNPJ is empty.
  std::string getInscricaoEmpresa() const;
  // Reads the company's CONFINT record (DADOSGERAIS of the systems folder)
  // by getInscricaoEmpresa. False, with an error message posted and the
  // other settings left as they were, when the company has none.
  bool carregarConfiguracoesInterligacao();
  // The IPI CST through CONVCSTI for the scheme CodigoConversaoIpi (the CST
  // read as an integer), at least two characters; unchanged when the scheme
  // has no row for it. A CST that is not a whole number throws
  // plat::Exception.
  std::string converterCstIpi(const std::string& cst);
  // Positions DSConversaoNcmSimplesNacional on the CONVNCMS rows of the
  // scheme and exactly that NCM (its Eof tells when they are exhausted).
  void posicionarConversaoSimplesNacional(const std::string& ncm);

  // An XML date (YYYY-MM-DD...) as DDMMYYYY; `invertida`: YYYYMMDD, and a
  // YYYY-MM text as YYYYMM. Missing positions give nothing.
  static std::string formatarDataXml(std::string_view texto, bool invertida = false);
  // A party's CNPJ, or its CPF when it has none.
  static std::string inscricaoParte(const plat::xml::Node& no);
  // The items from the first "det": a single other element between two
  // items is stepped over, two in a row end the walk.
  static std::vector<plat::xml::Node> itensDocumento(const plat::xml::Node& primeiro);

  // ---- Publication of the import files (TTarefaImportacaoNfeArquivo.cpp) ----
  // Windows form: systems folder + "DADOSGERAIS\EFQW\" + "Pre_Processados\"
  // or "Arquivos_Importar\", as the run's first call found them.
  std::string getPastaArquivosImportacao();
  // The packed DOS date-time of the moment in decimal, the sequence number,
  // ".spedqw".
  static std::string nomeArquivoImportacao(double momento, int sequencia);
  // Publishes bytes already stamped (a document's textoArquivoImportacao)
  // in the import folder under the first free name of the task's clock,
  // never replacing a file; the name. Within one DOS date-time the sequence
  // goes on from the last name this task took (or tried), so a run does not
  // try again the names it has taken. A missing folder or a write error
  // throws plat::Exception and leaves nothing behind.
  std::string salvarArquivoImportacao(const std::string& texto);

  // ---- Publication in batches (TTarefaImportacaoNfeLote.cpp) ----
  // A company's documents are published in batches so that one durability
  // point serves a batch instead of one sync per file. Each file waits
  // under a temporary name in the import folder, ".importacao-<id>-<n>"
  // (a name the fiscal-books program never picks up), whose <id> stands for
  // its document (processed folder and name). A batch goes, each step
  // durable before the next one starts:
  //   1. its files written (processarArquivo);
  //   2. all of them synced at once (with the sources' UTF-8 rewrites),
  //      then the import folder;
  //   3. acknowledgement: each source replaced by its rewrite, if any, and
  //      moved to the processed folder, both folders synced;
  //   4. publication: each file renamed to its name, never replacing one,
  //      in the documents' order; the import folder synced.
  // Steps 2 to 4 of a batch run beside the conversion of the next one, on
  // a thread of their own that touches only files and the name search.
  // A failure before 3 removes the batch's files and rewrites, and its
  // sources stay as they were, to be imported again. From 3 on, what is left (a crash, a failed move or
  // rename) is settled at the company's next processing by
  // resolverPublicacoesPendentes: files of documents whose source is
  // still in the import folder are removed, those of acknowledged documents
  // published. So a document is either acknowledged with its files or left
  // to be imported again, and no file is ever published twice.
  static constexpr std::size_t kDocumentosPorLote = 256;
  // The documents of a batch, at most (for the tests; 1 at least).
  void setDocumentosPorLote(std::size_t n) { DocumentosPorLote = std::max<std::size_t>(1, n); }
  // The waiting name of the nth file of the document `nome` whose processed
  // folder is `pastaProcessados` (local).
  static std::string nomeArquivoEspera(const std::string& pastaProcessados, const std::string& nome, std::size_t n);

  // The shared data folder (systems folder + "DADOSGERAIS\") as a local
  // path with its trailing '/'.
  std::string getPastaDadosGerais();
  // The company folder (DiretorioExplicito) as a local path with its
  // trailing '/'.
  std::string getPastaEmpresa() const;

  const std::string& getDiretorioExplicito() const { return DiretorioExplicito; }
  void setDiretorioExplicito(const std::string& v) { DiretorioExplicito = v; }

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

  // The company's record image (Windows-1252 bytes, as the file holds it).
  std::string stEmpresa;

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
  // The document's records read the settings, the company record and the
  // data sources of its task.
  friend class TDocumentoImportacaoNfeRegistros;

  // stEmpresa and the engine's folders (this thread's) for the company.
  void carregarEmpresa(int codigo);
  // The names in the import folder ending in ".XML" in any case that are
  // not folders, in byte order; none when the folder is missing.
  std::vector<std::string> listarArquivosXml();
  // Every XML file of the import folder, moved to the processed folder
  // when its import files were written, else to the not-processed one.
  // First settles what an earlier run left half done (see the batch
  // above). Throws plat::Exception when a folder cannot be made, a move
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
  // A document that is not UTF-8 is read as its UTF-8 rewrite
  // (converterParaUtf8), which replaces the source: for a document of the
  // batch when the batch makes its files durable (step 2 below), before the
  // source is acknowledged; for one set aside here, before it is moved.
  bool processarArquivo(const std::string& arquivo, const std::string& nome, bool cancelado);

  // The CONVNCMS rows of the scheme and that NCM as record images, in the
  // order the positioned data source shows them. Read once per open of the
  // table and kept: the table is held against writers while it is open.
  // The reference lives until the next call.
  const std::vector<std::string>& linhasConversaoSimplesNacional(const std::string& ncm);

  // ---- The batch (see above) ----
  // A batch is handed over when it holds this many files.
  static constexpr std::size_t kArquivosPorLote = 256;
  // Step 1 for one document of the current company: its stamped texts
  // (textoArquivoImportacao) written, not synced. Throws plat::Exception
  // when the import folder is missing or a write fails; the document's
  // files written so far are removed, the batch stays as it was.
  // `reescrita`, when not empty, is the source's UTF-8 rewrite: it is
  // written beside the source, not synced, and replaces it in step 3.
  void incluirNoLote(const std::string& nome, const std::vector<std::string>& textos,
                     const std::string& reescrita = {});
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

  // Fields of the company record.
  std::string getUfEmpresa();
  bool getEmpresaIpi();
  bool getEmpresaGeracaoSped();
  bool isEmpresaSantaCatarina();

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

  std::string DiretorioArquivosImportar;
  std::string DiretorioArquivosProcessados;
  std::string DiretorioArquivosNaoProcessados;
  std::string DiretorioExplicito;  // group folder + company code + "\"

  TParametrosBuscaHistorico Parametros;
  TServicoValidacaoNcm ServicoValidacaoNcm;
  TConfiguracoesInterligacao ConfiguracoesInterligacao;
  TVinculoImportacaoDocumento VinculoImportacaoDocumento;
  TInformacoesComplementares InformacoesComplementares;
  TObservacoes ObjetoObservacoes;

  // The company's Simples Nacional enrolment per month (YYYYMM), read from
  // its EQSMPND.QD once per company run: every document of the month asks
  // it, and the desktop program's change is seen at the next run, as the
  // other tables' are.
  std::map<uint32_t, EnquadramentoEmpresa> EnquadramentosEmpresa;

  // The CONVNCMS row the positioned data source shows first.
  std::string stConversaoNcmSN;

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
    // The temporary file of the source's UTF-8 rewrite; empty when none.
    std::filesystem::path reescrita;
  };
  std::vector<DocumentoLote> Lote;
  // Removes the document's waiting files and rewrite. Never throws.
  static void removerDocumento(const DocumentoLote& documento) noexcept;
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
