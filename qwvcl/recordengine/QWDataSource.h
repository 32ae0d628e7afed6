#pragma once
// The cursor of the record engine: one QWDataSource works on the files of one
// QWTable. It opens the data file (.QD), keeps the view (the numbers of the
// active records in the order of the current index, cut down by the key range,
// the filter and OnFiltro), reads one record at a time into its record buffer,
// keeps the deleted list (.QE) and the index files (.Q01-.Q99) and searches
// keys. README.md tells the flow; FORMAT.md the bytes.
//
// Texts: names, messages and the search texts given to BuscaKeyBD are UTF-8;
// key texts (ChavesTabela) and the record buffer are
// Windows-1252 bytes, as in the files.
//
// Errors are plat::Exception with the engine's Portuguese texts; a text that
// begins with "QWErroFinal" is one the engine cannot recover from. Many of
// them end with the component reference GetNameCompForm().
//
// A data source belongs to one thread at a time, with its table. It reads the
// calling thread's folders from vg.
//
// The public part below is the contract the engine's users build on (the
// server's data modules, the data-aware controls, the writers of other
// formats): operations, properties as get/Set pairs, read-only views of the
// cursor, and the events and hooks, which are plain function members that a
// user assigns. Buffers, switches and file handles are the data source's own;
// only the user audit log (VARIAVEISGLOBAIS) reaches into them, to describe a
// change field by field.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/File.h"
#include "qwvcl/recordengine/CargasGuardadas.h"
#include "qwvcl/recordengine/ChavesTabela.h"
#include "qwvcl/recordengine/IndicesMemoria.h"
#include "qwvcl/recordengine/MapaDados.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/recordengine/VistaRegistros.h"

namespace ChavesSondadas {
class Tabela;
}  // namespace ChavesSondadas

class QWExpressaoPreparada;
class QWControle;
class QWFormularioDono;
struct ContextoRegistroEdicao;

enum Estados { qwInsert, qwBrowse, qwEdit, qwDelete, qwInactive };

// One state of a data file: its name, last-write time (nanoseconds), size and
// inode. The time alone is not enough: the file system's clock moves in steps
// coarser than the writes, so two appends may share one time.
struct CarimboArquivo {
  std::string nome;
  int64_t mtime = -1, tamanho = -1;
  uint64_t inode = 0;
  bool operator==(const CarimboArquivo&) const = default;
};
// Movements of MoveBy.
enum TipoMoveBy { tmPrimeiro = 0, tmAnterior = 1, tmProximo = 2, tmUltimo = 3 };

using TEventState = std::function<void(QWDataSource*, Estados)>;
using TEventFiltro = std::function<void(QWDataSource*, bool& AceitaRegistro)>;

class QWDataSource {
 public:
  // nome: the component name; dono: the owner form's name (empty: none). Both
  // appear in messages. The first data source of a process made while vg has
  // a user and a main folder retries the user's pending file deletions.
  explicit QWDataSource(std::string nome = {}, std::string dono = {});
  ~QWDataSource();
  QWDataSource(const QWDataSource&) = delete;
  QWDataSource& operator=(const QWDataSource&) = delete;

  const std::string& Name() const { return nome_; }
  const std::string& Owner() const { return dono_; }
  // " '<name>' : '<owner>'" (without owner " '<name>'"), ending messages.
  std::string GetNameCompForm() const;

  // ---- Properties ---------------------------------------------------------------
  // Set them before Open unless a property says otherwise.
  QWTable* getTabela() const { return tabela_; }
  // Stores the table (not owned; it must outlive the data source's use of it).
  void SetTabela(QWTable* tabela) { tabela_ = tabela; }
  const std::string& getIndiceNome() const { return indiceNome_; }
  // Selects the current index; "QWErroFinalIndiceNome = '...', não encontrado
  // em ..." when the table lacks it. Forces a rebuild of the view.
  void SetIndiceNome(const std::string& nome);
  // Controls mode: the files are closed after each operation and the view is
  // rebuilt at every write, for a form that other programs write under.
  bool getControles() const { return Controles; }
  void SetControles(bool ligado) { Controles = ligado; }
  // Which folder holds the files; with tdsExplicito, getPastaExplicita().
  TiposDiretoriosDS getDiretorioTipo() const { return DiretorioTipo; }
  void SetDiretorioTipo(TiposDiretoriosDS tipo) { DiretorioTipo = tipo; }
  const std::string& getPastaExplicita() const { return pastaExplicita; }
  void SetPastaExplicita(const std::string& pasta) { pastaExplicita = pasta; }

  // Filter and highlight. The expression text is checked by the installed
  // language (QWFiltro.h) and refused with "'<text>' :<reason>".
  bool getFiltrado() const { return filtrado_; }
  void SetFiltrado(bool ligado);
  const std::string& getFiltroExpr() const { return filtroExpr_; }
  void SetFiltroExpr(const std::string& texto);
  std::string GetDestaqueExpr();
  void SetDestaqueExpr(const std::string& texto);
  bool GetDestacado();
  void SetDestacado(bool ligado);

  // Date parts of the file names, 0 when not given; setters refuse values out
  // of range with their messages and keep the old value.
  int getDiaNomeArq() const { return diaNomeArq_; }
  int getMesNomeArq() const { return mesNomeArq_; }
  int getAnoNomeArq() const { return anoNomeArq_; }
  void SetDiaNomeArq(int dia);
  void SetMesNomeArq(int mes);
  void SetAnoNomeArq(int ano);

  // Key range: index name and start and end search texts (UTF-8, parts
  // separated by ";"), both ends included; each setter makes the next access
  // rebuild the view.
  const std::string& getRangeStart() const { return rangeInicio; }
  const std::string& getRangeEnd() const { return rangeFim; }
  const std::string& getRangeIndice() const { return rangeIndice; }
  bool getRange() const { return rangeAtivo; }
  void SetRangeStart(const std::string& texto);
  void SetRangeEnd(const std::string& texto);
  // With a table, the text must be the display name of one of its indexes
  // (exactly, case counting) or empty: "QWErroFinalRangeIndice='<text>' não
  // encontrado em <name>", keeping the old value.
  void SetRangeIndice(const std::string& texto);
  void SetRange(bool ligado);

  // The checks of a store and of a post (requirements, contents, lock dates,
  // lookups, OnValidate); off, values are stored as given, as the server
  // programs write.
  bool getValidarCampos() const { return validarCampos; }
  void SetValidarCampos(bool ligado) { validarCampos = ligado; }
  // Skips the lock-date check of the date part of the file name until the
  // data source is closed (FechaBD turns it off again).
  bool getSemVerificarDatas() const { return semVerificarDatas; }
  void SetSemVerificarDatas(bool ligado) { semVerificarDatas = ligado; }
  // Value checks for a filter being built: an option field accepts the text
  // of one of its options (ValidaConteudo).
  bool getMontandoFiltro() const { return montandoFiltro; }
  void SetMontandoFiltro(bool ligado) { montandoFiltro = ligado; }
  // The next filter or highlight expression names the options of option
  // fields by their texts instead of their codes ("Imposto = 'FGTS'"); the
  // switch is cleared once that expression is prepared (SetFiltrado,
  // SetDestacado). Set it before SetFiltroExpr, which checks the text.
  void SetOpcoesPorTexto(bool ligado) { opcoesPorTexto = ligado; }
  // Posts and deletes of this data source go to the user audit log
  // (VARIAVEISGLOBAIS::IncluiLog). Off at construction; grids turn it on.
  bool getGravaLog() const { return GravaLog; }
  void SetGravaLog(bool ligado) { GravaLog = ligado; }
  // The owner form's class; "TCadPad1" forms use the edit registry.
  const std::string& getClasseDono() const { return classeDono; }
  void SetClasseDono(const std::string& classe) { classeDono = classe; }
  // The component tag the forms set: 888 leaves the controls' tab stops as
  // they are, 1000 skips the lock-date check of the file name's date.
  int getTag() const { return Tag; }
  void SetTag(int tag) { Tag = tag; }
  // Keeps the lookup links open between lookups (they are closed after each
  // one otherwise).
  void setManterDSLKAberto(bool manter) { manterLinksAbertos = manter; }

  // ---- Events (each fires the table's event of the same name right after) ---
  QWNotifyEvent BeforeOpen, BeforePost, BeforeInsert, BeforeDelete, BeforeEdit, BeforeClose, BeforeCancel, AfterOpen,
      AfterPost, AfterInsert, AfterDelete, AfterEdit, AfterClose, AfterCancel, AfterRead, BeforeRead;
  TEventState OnStateChange;
  TEventFiltro OnFiltro, OnDestaque;
  // Called with the raw record before the conditions of a filter or
  // highlight are evaluated; the engine never sets it.
  std::function<void(QWDataSource*, const uint8_t*)> OnAplicaFiltro;
  QWNotifyEvent OnPost, OnDelete;
  // Hooks other components set (the editable grid sets some).
  QWNotifyEvent ganchoAntesGravar, ganchoDepoisGravar, ganchoDepoisLer, ganchoAntesCancelar, ganchoDepoisExcluir,
      ganchoAntesValidarLK;
  TEventState ganchoEstado, ganchoEstadoGrade;
  // Called under the data file's write hold: in a post after the record is
  // written, in a delete before it is marked.
  QWNotifyEvent ganchoGravacaoGlobal;
  std::function<void()> medidorExterno;  // stepped during a reindex

  // ---- State ------------------------------------------------------------------
  Estados estado() const { return estado_; }
  // Changes the state and notifies OnStateChange, ganchoEstado and
  // ganchoEstadoGrade; nothing for the same state or qwEdit during qwInsert.
  // A handler that throws leaves the old state: "Erro on SetState. ...".
  void SetState(Estados novo);

  // ---- Files (QWDataSourceArquivos.cpp) ---------------------------------------
  std::string GetDiretorio() const;
  // Full name of a file of the table (".QD" for an empty extension).
  std::string MontaNomeArq(const std::string& extensao = {}) const;
  // Opens a record file with the engine's retries (AbreArq.h).
  bool AbreArq(plat::File& arquivo, const std::string& caminho, bool somenteLeitura, bool silencioso);
  // Opens the data source, or rebuilds a stale view when it is open. A missing
  // data file opened read-only gives an empty view and creates nothing; for
  // writing it is created empty with its folders. `silencioso`: false instead
  // of the open error. Throws "QWErroFinalArquivo '<name>' inválido" for a size
  // that is not a multiple of the record size.
  bool Open(bool somenteLeitura = false, bool silencioso = false);
  void CloseInterno();  // controls mode: closes the files between operations
  void Close();         // closes this and its lookup links: qwInactive
  // Closes the files, frees the buffers, empties the view; removes the table's
  // files when the data file is empty (unless the table keeps them).
  void FechaBD();
  // Deletes every file of the table; refused like an insert when the date
  // part of the file name lies in a locked period.
  void EliminaTabela();
  bool Existe();                                           // whether the data file exists
  bool somenteLeitura() const { return somenteLeitura_; }  // as last opened
  // The data file's stamp as it is now, of the file its name leads to (the
  // one a view would be built from): the empty stamp while the data file is
  // closed or absent. Comparing two stamps tells whether anybody wrote it.
  CarimboArquivo CarimboDados() const;
  // Closes the data, undated base and memo files and drops the mapping; the
  // state, the view and the record read stay. The next operation reopens
  // them and keeps the view when the stamp did not change. For the lists,
  // which must not hold a file between two rows.
  void FecharArquivos();

  // ---- View and navigation (QWDataSourceVista.cpp) ---------------------------
  // The next access rebuilds the view from the files.
  void forcarAtualizacaoRegistros();

  // Steps through the view; a record a key search found outside it stops
  // being the current one.
  void MoveBy(TipoMoveBy movimento);
  void First() { MoveBy(tmPrimeiro); }
  void Prior() { MoveBy(tmAnterior); }
  void Next() { MoveBy(tmProximo); }
  void Last() { MoveBy(tmUltimo); }
  // Reads the current record again: the one at the current position, or the
  // one a key search made current outside the view while it is still live
  // and still outside it (deleted meanwhile: the position's record).
  void Refresh(bool forcar);
  bool Eof() const { return fimDados_; }
  bool Bof() const { return inicioDados_; }
  bool Destacado() const { return destacado_; }  // the record read is highlighted
  int32_t PosReg() const;
  int64_t CountReg();
  int64_t CountRegTotal();
  int64_t CountRegExcluidos();
  int CodCampoTabela(const std::string& nome) const;
  int getQuantidadeRegistros() const { return static_cast<int>(vista_.registros().size()); }
  int getTamanhoRegistro() const { return tamanhoRegistro_; }
  // While the current record is one a key search found outside the view,
  // the view's last position: where navigation resumes.
  int PosicaoAtual() const { return posicaoAtual_; }
  // The position Refresh reads next (the grids read row by row this way),
  // whatever record was current.
  void SetPosicaoAtual(int posicao) {
    posicaoAtual_ = posicao;
    atualForaDaVista_ = false;
  }
  int32_t RegistroAtual() const { return registroAtual_; }
  int indiceAtual() const { return indiceAtual_; }
  // The record read (or being edited) as it sits in the file, unscrambled:
  // getTamanhoRegistro() bytes, texts in Windows-1252; empty while closed.
  // Valid until the next operation on the data source.
  const std::vector<uint8_t>& BufferRegistro() const { return bufferRegistro; }
  // Zeroes bytes `inicio` to `fim` (inclusive, from the record's start) of
  // the record being edited or inserted, whatever fields hold them: for bytes
  // that other programs' definitions name and this one leaves in a spare
  // field. Throws outside qwEdit/qwInsert or outside the data bytes (the
  // first and the last byte are the record's marks).
  void ZerarBytesRegistro(int inicio, int fim);
  // Copies `bytes` into the record being edited or inserted from byte
  // `inicio` on, as they are: for values a program stores straight into the
  // record, past the field's conversions and checks. The same limits as
  // ZerarBytesRegistro.
  void GravarBytesRegistro(int inicio, std::span<const uint8_t> bytes);

  // ---- Keys (ChavesTabela.h) -------------------------------------------------
  // The key texts and the checks of typed texts are ChavesTabela's, over the
  // table (getTabela()).
  std::string getPrimeiroCampoIndiceAtual() const;

  // ---- Search and rebuild (QWDataSourceIndices.cpp) ---------------------------
  // Key search: the first record whose key in index `nomeIndice` (empty: the
  // table's key field as record number) equals the search text (UTF-8, parts
  // separated by ";"). `posicionar` makes it the current record;
  // `foraDaVista` lets records outside the view count, and one found there
  // and positioned on is the current record all the same (Refresh).
  bool BuscaKeyBD(const std::string& nomeIndice, const std::string& busca, bool posicionar, bool foraDaVista);
  bool BuscaKeyBD(const std::string& nomeIndice, const std::string& busca, bool posicionar, bool proximo,
                  bool foraDaVista);
  bool BuscaKeyBDEdit(const std::string& nomeIndice, const std::string& busca, bool posicionar, int32_t registro,
                      bool foraDaVista);
  // The nearest search (`proximo`, which ignores `foraDaVista`) always
  // moves: through an index to the first record of the view whose key in
  // it is at or after the search key (so a typed start of a name finds the
  // first name that starts so), through the key field to the view's record
  // nearest that number; to the view's last record when there is none.
  // True only when the record moved to has the key.
  bool BuscaProxBD(const std::string& nomeIndice, const std::string& busca, bool foraDaVista);
  // The record the last key search found, positioned or not; -10 when it
  // found none.
  int32_t RegistroEncontrado() const { return registroEncontrado; }
  // Rebuilds every index file and the deleted list from the data file.
  void ReindexaBD(bool confirmar, bool exclusividade);
  int Reindexacoes() const { return reindexacoes; }  // rebuilds this data source ran

  // ---- Field access (QWDataSourceCampos.cpp) ----------------------------------
  // An element above Elementos - 1 is taken as the last; auto-increment and
  // memo fields always use element 0. Texts given and returned are UTF-8.
  QWVariant GV(int campo, int elemento);
  QWVariant GV(const std::string& nome);
  QWVariant GV(const std::string& nome, int elemento);
  std::string GT(int campo, int elemento);
  std::string GT(const std::string& nome);
  std::string GT(const std::string& nome, int elemento);
  std::string GetGT(const std::string& texto, int campo, int elemento);
  // Lookup reads through the field's linked data source: the value (or with
  // `comoTexto` the display text) of field `campoLK` in the linked table for
  // the key the field holds (or `chave` with `usarChave`).
  QWVariant GVLK(const std::string& campo, const std::string& campoLK, int elemento, int comoTexto = 0,
                 bool usarChave = false, const QWVariant& chave = {});
  std::string GTLK(const std::string& campo, const std::string& campoLK, int elemento);
  // Whether the key (UTF-8) exists in the linked table of field `campo`.
  bool VerificaLK(const std::string& chave, const std::string& campoLK, int campo);
  // The lookup data source of link `indice` (a field's getIndiceLK()), owned
  // by this one; nullptr before the open prepared it or out of range.
  QWDataSource* LinkLK(int indice) const;
  // The checking store (only in qwInsert and qwEdit); SVI without refreshing
  // the controls, SV by name with it. A refused value leaves the buffer as it
  // was and throws the check's message.
  void SVC(int campo, int elemento, const QWVariant& valor);
  void SVI(int campo, int elemento, const QWVariant& valor);
  void SV(const std::string& nome, int elemento, const QWVariant& valor);
  void SV(const std::string& nome, const QWVariant& valor) { SV(nome, 0, valor); }
  // The longest memo text an entry may hold (bytes between its '#'s): far
  // beyond anything typed, and a bound on what one read keeps in memory.
  static constexpr std::size_t kMaximoTextoMemo = std::size_t{16} << 20;
  // Reads one memo entry from `posicao` of an open memo file: '#', the text
  // and the closing '#' (Windows-1252), up to the zero byte after a '#'.
  // Empty when no such end lies before the end of the file as it is now, or
  // within kMaximoTextoMemo bytes of text: the entry is damaged, and
  // nothing past the file or the bound is waited for or read.
  static std::optional<std::string> LerArqMemo(plat::File& arquivo, int64_t posicao);
  // Strips the markers in place; true (and an empty text) for an entry that
  // does not begin and end with '#'.
  static bool limparBufferMemo(std::string& texto);
  // Accented letters of a zero-terminated Windows-1252 text to their DOS
  // codes (direcao 1) or back (any other), in place.
  static void Converte_Textos_DOS(std::string& texto, int direcao);

  // ---- Binding to the controls of the owner form (QWDataSourceControles.cpp) --
  // Nothing happens unless controls mode and getVerificarOutrosUsuarios() are
  // on and the data source has an owner form. The form must outlive the data
  // source.
  QWFormularioDono* getFormularioDono() const { return formularioDono; }
  void SetFormularioDono(QWFormularioDono* form) { formularioDono = form; }
  bool getVerificarOutrosUsuarios() const { return verificarOutrosUsuarios; }
  void SetVerificarOutrosUsuarios(bool ligado) { verificarOutrosUsuarios = ligado; }
  // No focus is moved to the first control after an insert or edit.
  bool getSemFocoAutomatico() const { return semFocoAutomatico; }
  // False while the data source pushes values into the controls or stores a
  // control's value: the controls then take no change for user input.
  bool getReagirControles() const { return atualizarControles; }
  void SetSemFocoAutomatico(bool ligado) { semFocoAutomatico = ligado; }
  // Pushes values into the bound controls: an empty name for every field,
  // "-1" for every field sparing busy controls. Errors come out as "Erro on
  // Atualiza_Componentes. " + the message.
  void Atualiza_Componentes(const std::string& campo, QWVariant& valor);
  // Focus to the control of a named field, or (empty name or "@") to the
  // first bound control in reading order.
  void FocaPrimeiroControle(const std::string& campo, int elemento);
  // Captions and option lists from the field definitions; at most 3 runs.
  void Ajusta_Titulos(QWFormularioDono& container);
  // Enables or disables (and with `limpar`, while editing, empties) the
  // controls bound to the field and element.
  void HabilitaCampo(const std::string& campo, int elemento, bool habilitar, bool limpar);
  void EnviaFoco(const std::string& campo, int elemento, QWControle* controle);
  static void SetFoco(QWControle& controle);
  int LeftReal(const QWControle& controle) const;
  int TopReal(const QWControle& controle) const;

  // ---- What the editable grid reads row by row -------------------------------
  // Reads push nothing into the controls and leave the view as it is.
  bool getLeituraSilenciosa() const { return leituraSilenciosa_; }
  void SetLeituraSilenciosa(bool ligado) { leituraSilenciosa_ = ligado; }
  // While set, a move or Refresh does nothing while inserting, and the view
  // is not rebuilt while inserting or editing.
  bool getCongelarEmEdicao() const { return congelarEmEdicao; }
  void SetCongelarEmEdicao(bool ligado) { congelarEmEdicao = ligado; }
  // Memo fields come from the memo file, not from the texts of the record
  // being edited: for rows other than the edited one.
  bool getDesenhandoOutraLinha() const { return desenhandoOutraLinha; }
  void SetDesenhandoOutraLinha(bool ligado) { desenhandoOutraLinha = ligado; }
  // Storing a value fires the field's OnValidate.
  bool getDispararOnValidate() const { return dispararOnValidate; }
  void SetDispararOnValidate(bool ligado) { dispararOnValidate = ligado; }
  // The record read and where: what a grid puts back after it read another
  // row for its paint, so the record being inserted or edited (its number
  // included, which a post writes at) is never disturbed.
  struct LeituraGuardada {
    int posicao = 0;
    int32_t registro = -1;
    std::vector<uint8_t> buffer;
    bool destacado = false, fim = false, inicio = false, foraDaVista = false;
  };
  LeituraGuardada GuardarLeitura() const;
  // A buffer of another size (the data source was closed meanwhile) is not
  // put back.
  void RestaurarLeitura(const LeituraGuardada& leitura);
  // Closes every lookup link.
  void fecharLinks();

  // ---- Compact record format (QWDataSourcePDC.cpp, FORMAT.md) -----------------
  // Packs a record image of the table (getTamanhoRegistro() bytes) into
  // `compactado` and returns its length. Throws "QWErroFinalErro preparando
  // formato PDC. ..." for a field type it cannot pack.
  int FormatToPDC(const uint8_t* registro, std::vector<uint8_t>& compactado);
  // Unpacks `tamanho` bytes into a record image of getTamanhoRegistro()
  // bytes; `elementos` must be the table's element count. Every length and
  // offset is checked: a damaged string throws one of the "QWErroFinalErro
  // ... descompactando ... PDC: " texts and never writes outside the record.
  bool FormatPDCTo(const uint8_t* compactado, int tamanho, uint8_t* registro, int elementos);
  // The format code of one element (a number, or a non-empty text) and its
  // data bytes (texts with their length before them).
  static int FormatToPDCFormato(double valor, const std::string& texto, std::vector<uint8_t>& dados);
  // Sets or clears bit (posicao - 1) of the byte; the next position (8 -> 1).
  static int FormatToPDCBitByte(uint8_t& byte, int posicao, bool bit);
  // Bit (posicao - 1) of the byte; 0 for a position outside 1 to 8.
  static int BitBytePDC(uint8_t byte, int posicao);
  // Elements of the table: max(1, Elementos) per field.
  int ElementosPDC() const;

  // ---- Field checks and lock dates (QWDataSourceValidacao.cpp) ---------------
  bool ValidaConteudo(const std::string& valor, QWTiposCampos tipo, int campo) const;

  // ---- Insert, edit, post, delete (QWDataSourceEdicao.cpp) -------------------
  void Insert();
  void Edit();
  void Post();
  bool Delete(bool confirmar);
  void Cancel();
  // Record locks: the range 2,000,000,000 + record x size (32-bit) of the data
  // file, one record size long; refused in controls mode and outside browsing.
  void BloqRegistro();
  void UnBloqRegistro();
  bool RegBloqueado();

 private:
  // The tests look at the steps and states below through the one friend
  // they declare (tests/SondaDataSource.h); nothing else does.
  friend struct SondaDataSource;

  static constexpr int MaxIndices = IndicesMemoria::kMaximo;  // 20 defined + the automatic key index
  static constexpr int MaxLinks = 20;
  static constexpr int MaxMemos = 50;

  // Prepares the data source once (field lists, lookup links, buffers,
  // BeforeOpen/AfterOpen, state qwBrowse) without opening a file.
  void OpenInterno();
  // Whether the last load of the view found every index file to be the
  // arrays it held plus the records appended since, and extended them
  // instead of checking them whole (CargasGuardadas.h). The view is the
  // same either way.
  bool UltimaCargaEstendida() const { return cargaEstendida_; }
  // true: appends the reserved entry (-2) to the .QE and answers the list's
  // size before it; false: fills it with registroAtual ("Erro gravando
  // controle de exclusão em '...'" when the last entry is not reserved). The
  // two halves of a delete's entry.
  int64_t ajustarMarcadorExclusao(bool reservar);
  // The view, one decimal record number per CR LF line.
  void salvarPosicoesAtivas(const std::string& arquivo) const;
  // Whether reads come from a mapping of the data file now: only after a walk
  // made enough of them since the open or since another file took its name.
  bool DadosMapeados() const { return mapa_.mapeado(); }
  // The view: record numbers in view order.
  const std::vector<int32_t>& RegistrosAtivos() const { return vista_.registros(); }

  // The log reads the record before and after a change and the memo texts.
  friend class VARIAVEISGLOBAIS;

  // ---- Files ----
  // Writes n bytes at `posicao`; a failure (or with `exato` a short write)
  // throws "QWErroFinalErro de Gravação em Disco: <nome>". Any write but to the
  // memo file forces a rebuild of the view.
  int64_t Grava(plat::File& arquivo, int64_t posicao, const void* dados, std::size_t n, const std::string& nomeArquivo,
                bool exato);
  // Reads n bytes at `posicao`: the count (0 at the end); a failure (or with
  // `exato` a short read) throws "QWErroFinalErro de Leitura em Disco: <nome>".
  int64_t lerDoArquivo(plat::File& arquivo, int64_t posicao, void* dados, std::size_t n, const std::string& nomeArquivo,
                       bool exato);
  // Copies record `registro` of the open data file into the buffer from the
  // mapping of the file (made or renewed here when worth it); false, with
  // nothing read, where the mapping does not serve (controls mode, a record
  // past it): the caller reads the file.
  bool lerMapeado(int32_t registro);
  // The record's bytes in the mapping of the data file; nullptr when they
  // are not mapped (controls mode, past the end, no mapping yet).
  const uint8_t* registroMapeado(int32_t registro);
  // stat of the data file, found by its name in any case.
  bool statDados(struct stat& st) const;
  static std::string ErrnoOpen(int erro);

  // ---- The view, in the order a rebuild takes its steps (README.md) ----
  void atualizarRegistrosAtivos();
  // When the data file's name now leads to another file (inode
  // `inodeDoNome`) than the one held: the files opened again, true.
  bool reabrirSeSubstituido(uint64_t inodeDoNome);
  void carregarExcluidos();
  // The list rebuilt from the deleted flags and written; false when a
  // reader could not write it and keeps it in memory only.
  bool recuperarListaExcluidos();
  // The deleted records by their flags, in file order (none without a flag).
  std::vector<int32_t> excluidosPelasMarcas();
  // Whether listaExcluidos_ agrees with the records' deleted flags.
  bool excluidosConferem();
  void gravarListaExcluidos();
  void carregarPosicoesAtivas();
  void aplicarRange();
  void aplicarFiltro();
  void executarOnFiltro();
  void filtrarRegistros(bool evento);
  int getTamanhoBufferLeitura() const;

  // ---- Indexes ----
  // The key texts of the table as it is now.
  ChavesTabela chaves() const { return ChavesTabela(tabela_); }
  // The key of the record buffer for `indice`.
  std::string comporChave(int indice) const;
  // Reads record `registro` into the buffer (unscrambled, marks checked) and
  // keeps its key for `indice` in chaveLida (-1: no key).
  void lerRegistro(int32_t registro, int indice);
  // Only chaveLida, as lerRegistro leaves it, for the probes of a binary
  // search: a plain record in the mapping is read in place and the record
  // buffer is left as it was.
  void lerChaveSonda(int32_t registro, int indice);
  // The binary search of buscarUsandoIndice. With `guia`, the first
  // kNiveisGuiados levels take the keys the process keeps (ChavesSondadas)
  // and keep those they read; the records whose kept keys steered it are
  // added to `guiadas`. A found record is always one read from the file.
  // `afresco`: a kept key proved stale and the search was made again
  // without them. `limite`: the position of the first entry whose key is
  // at or after `chave` (the list's length when none is), found or not.
  bool sondarIndice(int indice, const std::string& chave, ChavesSondadas::Tabela* guia,
                    std::vector<std::pair<int32_t, std::string_view>>& guiadas, bool& afresco, int32_t& registro,
                    int& limite);
  static constexpr int kNiveisGuiados = 11;
  // The kept keys of index `indice` for the data file as the view saw it:
  // the table held since an earlier search while it serves, else taken
  // from the process's store.
  ChavesSondadas::Tabela* guiaDe(int indice);
  // Reads every permanent index file into its array (the array it replaces
  // kept as its reserve), with one ReindexaBD where a file is missing or too
  // long. False when it read nothing (a load inside a rebuild, or without
  // questions): the arrays are as they were.
  bool carregarIndices();
  // The table's permanent indexes and key field, as a text: a load kept for
  // another text is not this table's.
  std::string assinaturaIndices() const;
  // The load of the last data source closed on this file, when one is kept
  // for its inode and indexes, becomes this one's (CargasGuardadas.h).
  void retomarCarga(uint64_t inode, const std::string& assinatura);
  // At the close: what was built goes to the store, when it is exact.
  void guardarCarga();
  // A post begins to change the arrays: they are exact again only once the
  // view has followed it (acompanharGravacao).
  void suspenderCarga() {
    cargaExataAntesDaGravacao_ = cargaExata_;
    cargaExata_ = false;
  }
  // The exact search of index `nomeIndice`; with `proximo`, `registro` is
  // then the first record of the view whose key is at or after the search
  // key (-1 when none is), and true means it has that key.
  bool buscarUsandoIndice(const std::string& nomeIndice, const std::string& busca, bool proximo, int32_t& registro);
  void retornarPosicoesNoIndice(int indice, const std::string& chaveInicio, const std::string& chaveFim, int& primeiro,
                                int& ultimo);
  static int proximaPosicaoRange(int baixo, int alto) {
    return alto - baixo < 4 ? baixo : baixo + ((alto - baixo) >> 1);
  }
  // Index upkeep of a post, in the order that keeps a stopped program's
  // files repairable (FORMAT.md): retirarDosIndices marks the indexes whose
  // key changed (all outside an edit) and, for an edit, takes the record out
  // of them before the record is written; incluirNoIndice puts it back in
  // its place once it is. excluirDoIndice takes a record out of every marked
  // index.
  void retirarDosIndices(int32_t registro, bool editando);
  void incluirNoIndice(int32_t registro);
  void excluirDoIndice(int32_t registro);
  // Writes index `indice` after its array changed from `antes` entries, of
  // which the first `desde` are unchanged: only the rest is written. The
  // error is thrown when the write fails; the post takes its writes back.
  void salvarIndiceEmArquivo(int indice, std::size_t desde, std::size_t antes);
  // What a post or delete has written so far: a later failure takes it back
  // (desfazerGravacao), so a change reported as failed leaves nothing behind
  // and a retry stores it once.
  struct GravacaoFeita {
    int32_t registro = -1;
    int64_t posicao = -1;          // of the record in the data file
    int64_t memoAntes = -1;        // the memo file's size before its entries, -1 when none went out
    int64_t excluidosAntes = -1;   // the deleted list's size before the reserved entry, -1 none
    bool acrescentado = false;     // the record was appended (an insert)
    bool registroTocado = false;   // a write of the record in place was tried
    bool indicesTocados = false;   // the indexes' arrays began to change
    std::vector<uint8_t> anterior; // the record as stored before (edit, delete)
  };
  // Takes back, newest first, what `g` says was written: the indexes to
  // their arrays before the change (an index that cannot be written back is
  // removed, to be rebuilt from the data file), the record, the reserved
  // entry and the memo entries. Reports nothing: the caller throws the
  // failure that led here.
  void desfazerGravacao(const GravacaoFeita& g) noexcept;
  // Writes the whole array of index `indice` over its file, once; false
  // when it could not.
  bool regravarIndice(int indice) noexcept;

  // ---- Field checks and lock dates ----
  bool VerificaMaxMin(const std::string& valor, QWTiposCampos tipo, int campo) const;
  void CompletaDatas(std::string& valor, QWTiposCampos tipo, int campo, int elemento);
  // Throws when a date field breaks its lock date, period or file-name date.
  void VerificaLimitesData(const std::string& valor, QWTiposCampos tipo, int campo);
  // The temporary override of a lock date; throws "Procedimento Abortado."
  // when the date stays locked (always, where nobody can be asked).
  void VerificaDatasBloqueioTemporarias(int data, int dataBloqueio, const std::string& titulo);
  // The lock-date check of the date part of the data file's name.
  void VerificaLimitesDataNomeArquivo();

  // ---- Binding to the controls ----
  bool processouQWEdit(QWControle& c, const std::string& campo, QWVariant& valor, bool& atualizado, bool poupar);

  // ---- Writes ----
  void atualizarCampoEmFoco();
  void executarValidacoes();
  void executarValidacoesLK();
  // Fills the auto-increment fields for a record written at byte `posicao`.
  void setarCampoAutoInc(int64_t posicao);
  // Appends the new or changed memo texts and puts their offsets in the
  // buffer; under the data file's write hold. The memo file's size before
  // the entries, -1 when none was written. Refused before anything is
  // written: an entry that would start past what a record's 32-bit offset
  // holds, and a text holding the entries' end mark.
  int64_t gravarHiperTexto();
  // The edit registry's view of this data source.
  ContextoRegistroEdicao contextoRegistro() const;
  // Clears the record buffer: zeros with both marks.
  void limparBuffer();
  // "QWErroFinal" outside controls mode, empty in it.
  std::string prefixoErro() const { return Controles ? std::string() : "QWErroFinal"; }

  // Raw element access of the record buffer.
  uint8_t* elementoBuffer(int campo, int elemento);
  void gravarNoBuffer(int campo, int elemento, const std::string& texto);
  std::string lerMemo(int campo);
  void verificarLimitesDatasRegistro();
  void verificarOutroUsuario(bool eliminacao);
  void chamarSemControles(const QWNotifyEvent& evento);
  void verificarBloqueio(const char* operacao, const char* teste);
  void dispararEvento(const QWNotifyEvent& meu, QWNotifyEvent QWTable::*daTabela);
  void exigirTabela() const;
  void verificarMarcas(const uint8_t* registro, int32_t numero) const;
  int32_t quantidadeRegistros() const;
  // Raises "QWErroFinalArquivo '<nomeArquivo>' inválido" for a data file
  // of `tamanho` bytes that is no whole number of records, or holds more
  // records than a record number counts.
  void verificarTamanhoDados(int64_t tamanho) const;
  bool excluido(int32_t registro) const;  // in the deleted set
  int posicaoNaVista(int32_t registro) {  // -1 when not in the view
    return vista_.posicao(registro, quantidadeRegistros());
  }
  // MoveBy's step, or without one the current record read again (Refresh of
  // a record outside the view).
  void mover(std::optional<TipoMoveBy> movimento);
  // `dados` as the whole of `nome`: written into a work file beside it and
  // renamed over it, so the old file stays whole until its replacement is;
  // `nome` is held denying writes meanwhile. As gravarArquivo otherwise.
  void gravarArquivoInteiro(const std::string& nome, std::span<const uint8_t> dados, int esperaBase,
                            const std::string& prefixoErro);
  // Opens `nome` (created when missing) denying writes to others and calls
  // `gravar` with it; 5 attempts, `esperaBase` × attempt ms apart. After the
  // last failure "<prefixoErro><reason>" is thrown; what the file holds then
  // is for the caller to put right.
  void gravarArquivo(const std::string& nome, int esperaBase, const std::string& prefixoErro,
                     const std::function<bool(plat::File&)>& gravar);
  // The automatic key index: the live records in file order. With `desde`,
  // the array holds them below record `desde` already (and the deleted list
  // below it is the one it was built with): only the records from there on
  // are added.
  void carregarIndiceChave(int32_t desde = 0);
  // After this data source's own post or delete, with the indexes and the
  // deleted list already changed in memory: makes the view follow them and
  // takes the data file's time, size and inode as seen, so the next open
  // reads nothing again. False (and nothing done) where the view must be
  // rebuilt from the files: controls mode, a file not held for writing, a
  // range or a filter.
  bool acompanharGravacao(int32_t registro);
  bool abrirParaLeitura();
  void desembaralhar(uint8_t* registro, const char* rotulo) const;
  // Reads the whole records of `arquivo` block by block, unscrambles each and
  // calls `registro(bytes, number)`; a trailing partial record is not read.
  void percorrerRegistros(plat::File& arquivo, const std::string& nome, const char* rotulo,
                          const std::function<void(uint8_t*, int32_t)>& registro);

  // ---- Properties' values ----
  std::string nome_, dono_;
  QWTable* tabela_ = nullptr;
  std::string indiceNome_;
  int indiceAtual_ = -1;
  Estados estado_ = qwInactive;
  bool Controles = false;
  TiposDiretoriosDS DiretorioTipo = tdsTabela;
  std::string pastaExplicita;
  bool filtrado_ = false, destacado_ = false, destacadoLigado_ = false;
  std::string filtroExpr_, destaqueExpr_;
  std::array<std::unique_ptr<QWExpressaoPreparada>, 2> expressoes_;
  std::array<bool, 2> opcoesPorTextoPreparadas_{};  // as each slot was compiled
  bool opcoesPorTexto = false;                      // the next expression names options by their texts
  bool ExpressaoFixa = false;                       // the highlight came from the table's DestaqueFixo
  int diaNomeArq_ = 0, mesNomeArq_ = 0, anoNomeArq_ = 0;
  std::string rangeInicio, rangeFim, rangeIndice;
  bool rangeAtivo = false;
  bool validarCampos = true;
  bool semVerificarRequeridos = false, semVerificarDatas = false, semPerguntas = false;
  bool montandoFiltro = false;
  bool GravaLog = false;
  std::string classeDono;
  int Tag = 0;
  bool manterLinksAbertos = false;
  QWFormularioDono* formularioDono = nullptr;
  bool verificarOutrosUsuarios = true;
  bool semFocoAutomatico = false;

  // ---- The record and its edit ----
  std::vector<uint8_t> bufferRegistro, imagemAnterior;
  std::string chaveLida;  // key of the last record read by lerRegistro
  int32_t registroEncontrado = -10;
  int32_t ultimoGravado = -1;
  std::array<bool, MaxMemos> chaveAlterada{};
  std::array<std::string, MaxMemos> chavesAnteriores;
  std::array<std::string, MaxMemos> textosMemo, textosMemoLidos;
  std::array<bool, MaxMemos> memoAlterado{}, memoLido{};
  std::vector<int> camposMemo, camposAutoInc, camposLK;
  std::array<std::unique_ptr<QWDataSource>, MaxLinks> links;
  int elementoPorNome = 0, ultimoCampoLido = 0, posicaoOpcao = 0;
  bool atualizarControles = true, dispararOnValidate = true, desenhandoOutraLinha = false;
  QWVariant valorControles;
  bool estadoMudou = false;
  int ajustesTitulos = 0;
  bool preenchendoPadroes = false;
  bool congelarEmEdicao = false, congelarVista = false, leituraSilenciosa_ = false;
  bool atualizandoInsercao = false, semAtualizarControles = false;
  bool mostrarTempo = true, gravando = false;
  int reindexacoes = 0;

  // ---- Files and the view ----
  plat::File arquivoDados, arquivoBase, arquivoMemo;
  // The data file mapped for navigation outside controls mode; kept across a
  // rebuild of the view while the file is the same one, not shorter; dropped
  // at every close.
  MapaDados mapa_;
  std::vector<uint8_t> sonda_;  // a probed record read from the file
  std::string nomeArquivo;      // the data file, as composed
  int64_t tamanhoArquivo = 0;
  int tamanhoRegistro_ = 0;
  bool preparado_ = false, somenteLeitura_ = false, primeiraCarga_ = true;
  // Every open since the last close was read-only: the close then removes nothing.
  bool apenasLeitura_ = false;
  bool forcarAtualizacao_ = true, carregandoIndices_ = false, ausente_ = false;
  // A rebuild for a reader could not write the files it built: the arrays
  // (and the deleted list) it left in memory are the load's, and the files
  // are not read again by it.
  bool indicesEmMemoria_ = false;
  bool erroMarcadores_ = false;  // the filter pass met a record without its marks
  int indiceChave_ = -1;         // the key index (by name CampoChave or "CCAuto")
  // What the view was built from: the data file's name, time, size and inode.
  CarimboArquivo carimboVista_;

  IndicesMemoria indices_;
  // Per index, the kept keys the last search took (guiaDe).
  std::array<std::shared_ptr<ChavesSondadas::Tabela>, IndicesMemoria::kMaximo> guias_;
  // The view was just checked against the data file by an open that opened
  // it, and nothing has looked since: a key search then takes that look as
  // its own.
  bool carimboDaAbertura_ = false;
  std::vector<int32_t> listaExcluidos_;  // sorted by value, no duplicates
  // What indices_, listaExcluidos_ and the automatic key index are exact for
  // while cargaExata_: every permanent index one entry per live record of
  // carga_.registros records, the key index those records in file order. A
  // load extends them by the records appended since, when that is all that
  // changed; a post suspends it until the view has followed it.
  IdentidadeCarga carga_;
  bool cargaExata_ = false, cargaExataAntesDaGravacao_ = false, cargaEstendida_ = false;
  VistaRegistros vista_;
  int posicaoAtual_ = 0;
  int32_t registroAtual_ = -1;
  bool fimDados_ = false, inicioDados_ = false;
  // registroAtual_ is a record a key search found outside the view; the
  // position stays at the view's last.
  bool atualForaDaVista_ = false;
};
