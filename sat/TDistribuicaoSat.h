#pragma once
// The download of one company and one document kind from the state's
// distribution service: one page (batch) of documents and events per request,
// from the last NSU (the service's sequence number) received, until an answer
// says stop; then the state row of tb_distribuicao_sc is due again 12 hours 1
// minute later. This base class holds what every kind shares: the query
// loop, the answer's status, the state row, the unpacking of a batch, the
// filing of an event item (above all a cancellation), the list of NSUs to
// download again and the monthly closing table. Each kind class derives from
// it, creates the connection (criarConexao) and fills the virtual steps.
//
// Files, all below the company folder the controller set (the engine's
// secondary folder): "SAT/" holds the request, the answer, the unpacked batch
// (byte for byte) and controleCanceladas.txt (one NSU a line, CR LF); the
// import folder receives "Evento_<NSU>.xml.txt" and the "_CANCELADA.XML"
// names; the cache folder lies under the systems folder. Names are found
// without regard to case; a move or copy never replaces a file.
//
// NSUs never go back: the object keeps the highest NSU known (the state row's
// and every item's). A page asked again for a cancelled document starts below
// it, but the state row stores the higher value, and the request after such a
// page goes on from the highest NSU known.
//
// One object serves one company run on one thread: construct, call
// processarConsultas once, destroy. The controller must outlive it; the
// process's DMMensagens receives its debug lines and messages.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/xml/ItemReader.h"
#include "platform/xml/Xml.h"
#include "sat/TConexaoSAT.h"
#include "sat/TDMFecha.h"

class QWDataSource;
class TTarefaWSSatController;

// A document of a batch whose own content cannot be filed: a date that is no
// date, a number that is none, a group its kind needs missing. Only this
// sets the document aside; any other failure while filing it (a file that
// cannot be written, the database, the closing table) would fail every
// document alike and ends the run before its NSU is stored.
class DFeInvalido : public plat::Exception {
 public:
  using plat::Exception::Exception;
};

class TDistribuicaoSat {
 public:
  // The company is the controller's (its engine folders must be set): the
  // import, cache and working folders are created, the list of NSUs to
  // download again is loaded.
  explicit TDistribuicaoSat(TTarefaWSSatController* tarefa);
  virtual ~TDistribuicaoSat();
  TDistribuicaoSat(const TDistribuicaoSat&) = delete;
  TDistribuicaoSat& operator=(const TDistribuicaoSat&) = delete;

  // The whole download of the company and kind. The certificate's and the
  // database's errors, and those the filing does not catch, pass out.
  void processarConsultas(const std::string& inscricaoRequerente, const std::string& inscricaoEmpresa,
                          const std::string& tipoDocumento);
  // Sends the request in ssAuxiliar and leaves the answer there (its first
  // exact utf-8 declaration removed); false when nothing usable came back.
  bool enviarConsulta();
  // Acts on the answer's status; true asks for the next page at once.
  bool processarRetorno();
  // The state row due again: mode 0 in 1 h 1 min, 1 in 12 h 1 min, other in
  // 16 min, by the database's clock; only the row of this very kind.
  void setarProximaConsulta(int modo);
  // Stores the higher of `nsu` and the highest NSU known as the state row's
  // last NSU (a NULL-kind row counts as NF-e).
  void atualizarUltimoNsu(int32_t nsu, const std::string& tipoDocumento);
  // The state row's last NSU and start date; 0 without a row.
  void lerUltimoNsu(const std::string& tipoDocumento);
  // The next request starts below the first queued NSU (which leaves the
  // list), or, with none queued, from the highest NSU known.
  void carregarProximoCancelado();
  std::string getTipoDocumentoProcessando() const;
  // Text of the first element of that name below `no` (any depth, document
  // order); empty when none. The Document form searches from its root on.
  static std::string lerTextoElemento(plat::xml::Node no, std::string_view nome);
  static std::string lerTextoElemento(const plat::xml::Document& doc, std::string_view nome);
  // A 32-bit signed integer of an answer's text; -1 when it is missing, not
  // a number or out of range.
  static int32_t lerInteiro(std::string_view texto);

  // Unpacks the answer's loteDistComp into "SAT/loteDescompactado.xml" and
  // reads it as it unpacks, keeping in itensLote only the kind's items
  // (getNomeItemLote) one page may hold: kItensPorLote of them, each marked
  // oversized past kBytesPorDocumento with its content dropped. False (with
  // its message) when there is no batch, the stream is damaged or too large,
  // or the kind's root is missing; Base64 that does not decode or a batch
  // that does not parse raise.
  bool descompactarLote();
  // Files one event item: the closing table and, for a cancellation in the
  // period of a company with the import task, the event file and the
  // document's cancelled name (or its NSU queued for download again).
  void processarEvento(plat::xml::Node item, const std::string& nomeChave);
  // Whether the document's date (dhEmi, else dhEvento) is in the import
  // period: this month, later months or the last six days of the previous
  // month by the controller's clock. A date text that is not yyyy-mm-dd
  // raises DFeInvalido.
  bool dentroDoPeriodoImportacao(plat::xml::Node no);
  // Whether the company has a task of that type in its work group; asked
  // once per type.
  bool possuiTarefa(const std::string& tipo);
  // Whether a key may reach a file name: exactly 44 ASCII digits, so no text
  // of an answer can choose a folder.
  static bool chaveValida(std::string_view chave);
  // yyyymmdd of a text starting yyyy-mm-dd; 0 when not a number.
  static int32_t dataNumero(std::string_view texto);
  // yyyymmdd of a text starting with a real date yyyy-mm-dd; none for any
  // other text.
  static std::optional<int32_t> lerDataIso(std::string_view texto);
  // lerDataIso of a date the document gives; a text that is no such date is
  // the document's own fault (DFeInvalido).
  static int32_t dataDoDocumento(std::string_view texto);

  // Whether the closing table of the date's month exists in the company
  // folder: a lookup in a month without one finds nothing, and must not
  // create it.
  bool existeFechamento(int32_t data) const;
  // Makes DSDistribuicao the open closing table of the date's month (created
  // when missing) and goes to its first row.
  void abrirFechamento(int32_t data);
  // The event row (Tipo "X") of an event other than a cancellation (110111)
  // that has dhEvento; the table is closed afterwards on every path.
  void registrarEventoFechamento(const std::string& chave, plat::xml::Node evento, int32_t tpEvento, int32_t NSU);
  // An event row (Tipo "X") of any event type with that Modelo, in the month
  // of dhEvento; nothing without one. The table is closed afterwards on
  // every path.
  void inserirLinhaEvento(const std::string& chave, plat::xml::Node evento, int32_t tpEvento, int32_t NSU,
                          const std::string& modelo);
  // Marks the document's row "Cancelada" with Valor 0, in the month of
  // dhEvento or, on day 1, of the same day a month earlier.
  void marcarCanceladaFechamento(const std::string& chave, plat::xml::Node evento);

  // The most items one page of the service holds, and the most bytes of one
  // document: what an answer may expand to is bounded by them.
  static constexpr int32_t kItensPorLote = 50;
  static constexpr std::size_t kBytesPorDocumento = std::size_t{1} << 20;

  // ---- State. The kind classes and their tests read and set it. ----------------
  int32_t contadorLotes = 0;
  int32_t contadorDFEs = 0;
  int32_t ultimoNSU = 0;
  // The highest NSU known: the state row's and every item's.
  int32_t maiorNSU = 0;
  int32_t mesAnterior = 0;
  int32_t anoAnterior = 0;
  int32_t DFesRecebidosNoLote = 0;
  // The last NSU the answer being read announced (ultNuNSURet): no item
  // beyond it is taken in.
  int32_t nsuMaximoLote = std::numeric_limits<int32_t>::max();
  bool ProcessandoCTE = false;
  std::string tipoDocumentoProcessando;
  plat::TDateTime dataInicio = 0;
  // Local folders, each ending in '/'.
  std::string diretorioDoCache;
  std::string diretorioImportar;
  std::string diretorioEmpresa;
  std::string diretorioTrabalho;
  std::string arquivoControleCanceladas;
  // The company folder as the desktop programs name it, for messages.
  std::string diretorioEmpresaWindows;
  std::string inscricaoEmpresa;
  std::string inscricaoRequerente;
  std::string cabecalhoLog = "Distribui\u00e7\u00e3o SAT-SC ";
  std::set<std::string> tsNSUsCancelados;
  // Keys of the cancellations filed in this run.
  std::set<std::string> ListaCancelados;
  // The request, the answer, the batch and each filed item, as bytes.
  std::string ssAuxiliar;
  std::optional<plat::xml::Document> domDocumento;
  // The items of the batch last unpacked, in document order.
  std::vector<plat::xml::ItemReader::Item> itensLote;
  std::optional<plat::xml::Document> domEvento;
  std::unique_ptr<TConexaoSAT> Conexao;
  TDMFecha DMFecha;
  std::unique_ptr<QWDataSource> DSDistribuicao;
  TTarefaWSSatController* tarefa;

 protected:
  // The kind's steps, in the order of their slots.
  virtual void gerarConsulta() {}
  virtual bool validarXML() { return false; }
  virtual std::string getNomeLote() { return {}; }
  // The local name of the batch's items; none: no item is kept.
  virtual std::string getNomeItemLote() { return {}; }
  virtual void processarNota(plat::xml::Node /*item*/) {}
  virtual bool processarLote() { return true; }
  virtual void salvarParaFechamento(const std::string& /*chave*/, int32_t /*NSU*/, plat::xml::Node /*item*/,
                                    int32_t /*data*/) {}

  // For the kind constructors: the connection of `plataforma` on the
  // settings of `pastaPrograma` (empty: the running program's folder).
  void criarConexao(Plataforma plataforma, const std::filesystem::path& pastaPrograma = {});
  // For the kind constructors: the import folder below the company folder
  // and the cache folder below the systems folder, in Windows form with
  // their trailing '\' ("Cte\Arquivos_Importar\", "DADOSGERAIS\EFQW\CTE\CACHE\").
  void definirPastas(const std::string& importar, const std::string& cache);
  // The import task type the event path asks for: "10023" in a CT-e run,
  // else "10015".
  virtual std::string getTipoTarefaImportacao() const;
  // The answer in ssAuxiliar as a web server's HTML error page: from its
  // first "<BODY>" on, its few tags removed and its title and paragraphs
  // joined by " - ", reported as "Retorno da Sefaz:" + that text. Nothing
  // happens without an upper-case "<BODY>".
  void relatarPaginaErro();
  // The batch walk of the NF-e family and CT-e (percorrerItens): each item,
  // with every "xJust" removed (the issuer's free text), is taken in: two
  // attributes make a document (processarNota), any other count an event
  // filed with its key element `nomeChave`. `nomeItem` is getNomeItemLote's.
  bool percorrerLote(const std::string& nomeItem, const std::string& nomeChave, const std::string& tipoDocumento);
  // The batch walk of every kind: each item of itensLote (the batch's
  // elements named getNomeItemLote, in document order, at most a page: see
  // itemCabeNoLote), read as a document of its own; one past
  // kBytesPorDocumento is only taken in (documentoDentroDoLimite), the
  // others, without their "xJust" when `semJustificativas`, go to
  // `arquivar`. An item whose step fails on its own content is kept aside
  // (guardarItemNaoProcessado) and the walk goes on; every other failure
  // passes out. The state row then gets the last NSU of
  // `tipoDocumento` when any item counted or the NSU moved. True for a full
  // page (50 items or more).
  bool percorrerItens(const std::string& tipoDocumento, bool semJustificativas,
                      const std::function<void(plat::xml::Node item)>& arquivar);
  // Whether a failure raised while filing one item is that item's own (a
  // value that does not read: DFeInvalido) rather than one around it (a
  // file that cannot be written, the database, the record engine), which
  // ends the run.
  static bool falhaDoDocumento(const std::exception& e);
  // An item whose step failed with the item's own failure: its NSU is taken
  // in (the batch goes on and the row stores it), it is kept as received in
  // the cache as "Erro_<NSU>.xml", and an error names the company, the NSU
  // and the reason. It is not counted as filed.
  void guardarItemNaoProcessado(plat::xml::Node item, const std::string& motivo);
  // The company's inscription piece of a request: CNPJ for exactly 14
  // characters, CPF otherwise, its elements with that prefix.
  std::string inscricaoConsulta(const std::string& prefixo = "dis:") const;
  // An item's NSU taken in: raises ultimoNSU and the highest NSU known. An
  // NSU beyond nsuMaximoLote is not taken in and is said in the log.
  void registrarNSU(int32_t nsu);
  // Removes every "xJust" below `raiz` in one walk.
  static void removerJustificativas(plat::xml::Node raiz);
  // Whether the walk takes one more item after `itensVistos` items: a page holds
  // kItensPorLote items; those after them are left for the next request,
  // which starts from the last NSU taken in.
  bool itemCabeNoLote(int32_t itensVistos);
  // Whether the item is within kBytesPorDocumento; one that is not is taken
  // in (its NSU) without being filed, with an error naming the company.
  bool documentoDentroDoLimite(plat::xml::Node item, bool acimaDoLimite = false);
  // The kept item as a document of its own; its root is the item.
  static plat::xml::Document documentoDoItem(const plat::xml::ItemReader::Item& lido);
  // Writes the list of NSUs to download again (CR LF lines).
  void salvarControleCanceladas();
  // Writes bytes to a file of the company folder, replacing it.
  static void gravarArquivo(const std::string& arquivo, std::string_view bytes);
  // Writes an error message for the user.
  static void erro(const std::string& texto, const std::string& titulo);
  // The longest answer taken in.
  std::size_t limiteBytes() const;
  // The longest unpacked batch: one page of kItensPorLote documents of
  // kBytesPorDocumento, and never above limiteBytes().
  std::size_t limiteBytesLote() const;

 private:
  std::map<std::string, bool> tarefasVerificadas;
};
