#pragma once
// The registry synchronisation task: at each run it takes the change list of
// each desktop system (EFQW, DPQW, SCQW, ATQW, GEQW in that order), reads
// every listed company from that system and writes it into the others.
// README.md tells the road of one change; this header is the contract.
//
// One object serves one run (or one remote call) on one thread: it owns its
// data module of table definitions, and it sets the calling thread's engine
// folders (VARIAVEISGLOBAIS) as it works. Folders and paths are kept in
// Windows form, as messages and log lines show them; the engine gets their
// local form (plat::PathMapper), and a folder on an unmapped drive counts as
// missing.
//
// A source processor and a writer are each one algorithm over a profile of
// the system (TTarefaSincronizacaoControllerPerfis.h); every system has both.
//
// Texts longer than their target field are cut to the field's width less one
// byte of Windows-1252, so the field keeps its terminating zero as the desktop
// programs store texts; change tests compare the text as it will be stored.
//
// Every writer of the desktop files holds mutexSincronizacao() while it works
// (the scheduled run holds it for the whole run).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/model/ModeloJson.h"
#include "server/sync/SistemaCadastro.h"

class QWDataSource;
class QWTable;
class TDMSincronizacaoCadastroEmpresas;
struct TDados;
struct PerfilOrigem;
struct PerfilDestino;
struct PerfilHistorico;

class TTarefaSincronizacaoController : public TTarefaControllerDireruzi {
 public:
  // Reads the visible systems for the form field `comboSistemas` (database
  // errors propagate) and builds the data module, which opens no file.
  TTarefaSincronizacaoController();
  ~TTarefaSincronizacaoController() override;

  // The scheduled run, under mutexSincronizacao(). Per system: a working list left by an earlier run is processed and
  // deleted; then the change list, when there is one, is renamed to the
  // working name (never over a file; a failure raises "Ocorreu um erro ao
  // renomear o arquivo de controle." and the list stays), processed and
  // deleted. An error a processor lets through ends the run with its message
  // and leaves the working list for the next run.
  void Executar() override;

  // The one lock of the writers of the desktop files in this process.
  static std::mutex& mutexSincronizacao();

  // "ATQW", "DPQW", "EFQW", "SCQW" or "GEQW".
  static std::string getSiglaSistema(SistemaCadastro sistema);
  // getPastaSistemas + sigla + "\SISTEMA\".
  std::string getCaminhoSistema(SistemaCadastro sistema);
  // Sets Caminho to the system's SISTEMA folder; whether its change list
  // ("CadastroEmpAlterado.txt") exists there.
  bool existeArquivoAlteracoes(SistemaCadastro sistema);
  const std::string& getCaminho() const { return Caminho; }

  // The lines of a change list (Windows-form path; none when it is missing):
  // one list without duplicates, sorted by the ordinal order of the
  // Windows-1252 upper-cased texts (so 10*3 comes before 2*5); of lines equal
  // without regard to case the first one read stays.
  static std::vector<std::string> lerListaAlteracoes(const std::string& arquivo);

  // ---- the source processors
  // Reads each listed company of the system and writes it into the four
  // others, in the order of the system's source profile: EFQW into ATQW,
  // DPQW, SCQW and GEQW; DPQW into ATQW, EFQW, SCQW and GEQW; SCQW into
  // ATQW, DPQW, EFQW and GEQW; ATQW into SCQW, DPQW, EFQW and GEQW. A line
  // whose company cannot be read for a reason a retry cannot cure (not in its
  // table, a code that is no decimal integer, a group or code that is no
  // plain folder name, a missing group folder) is logged as an error, posted
  // as an error message and skipped. The thread's engine folders are put back
  // at the end, errors included. ATQW reads no history (no change dates,
  // seal or protocol). DPQW reads no CodigoFederal (the writers look it up)
  // and carries its numeric IBGE code as decimal text.
  // GEQW reads clients, not companies (line group*code|inscription: the
  // client of that inscription in the company folder's CLI.QD) and writes
  // them into SCQW, DPQW, EFQW and ATQW, never into GEQW. A client whose own
  // Sincronizar option is off is skipped without a word, before its code is
  // read as a number; otherwise as above, a line naming no client being
  // reported with "Cliente não foi encontrada. Cliente <inscription>
  // Diretório: <group folder>".
  void processarAlteracoes(SistemaCadastro sistema, const std::string& arquivo);

  // The history readers: the newest change dates, seal and protocol of the
  // system's histories in the company folder the processor has set (EFQW's
  // EMPRANOM, EMPRAEND and register-office EMPRAINS; DPQW's and SCQW's
  // EMPRANOM, EMPRAEND and EMPRAORG; GEQW's client histories). `chave` is
  // the company's code as decimal text, or for GEQW the client's number
  // (blanks around it ignored). 0 or empty without entries, for ATQW (which
  // keeps no history), or for a key that is no such number (a client's: no
  // integer from 0 to 65535).
  uint32_t lerDataAlteracaoNome(SistemaCadastro sistema, const std::string& chave);
  uint32_t lerDataAlteracaoEndereco(SistemaCadastro sistema, const std::string& chave);
  std::string lerChancelaOrgaoRegistro(SistemaCadastro sistema, const std::string& chave);
  std::string lerProtocoloOrgaoRegistro(SistemaCadastro sistema, const std::string& chave);

  // ---- the initial readers: fill the fields of the record still empty (a
  // date: still 0) from the company of `codigo` in the system's group `base`,
  // by the source's field map; seal and protocol (not ATQW, which keeps none)
  // through the history readers. The record's origin, group, code and change
  // dates are never touched, nor DPQW's missing CodigoFederal. A marker or
  // empty base, a base or code that is no plain folder name, a code that is
  // no decimal integer, a missing group folder or code read nothing; GEQW,
  // which has no initial reader, reads nothing either. The thread's folders
  // are left at the company's (ATQW: only the main one). Engine errors
  // propagate.
  void lerDadosIniciais(SistemaCadastro sistema, const std::string& base, const std::string& codigo, TDados& dados);

  // ---- the initial synchronisation: per CNPJ of tb_sincronizacao, what the
  // systems hold is merged into one record, written into all five systems
  // (EFQW, DPQW, SCQW, ATQW, GEQW, the origin's own included) and the CNPJ
  // marked synchronised (sincronizar and sincronizacaoinicial true). The
  // origin is the first of EFQW, DPQW, SCQW, ATQW whose base is no marker
  // (never GEQW); without one nothing is written or marked. A writer that
  // answers false posts the error message and the next one runs.

  // Runs the whole run on the calling thread with `sistemaBase` ("EFQW",
  // "DPQW" or "SCQW": the system whose values win; any other text gives
  // none precedence) and answers true, also when the run failed: an error
  // ends the run, is logged (10001) and stops here.
  bool iniciarSincronizacaoInicial(const std::string& sistemaBase);
  // The run, under mutexSincronizacao(): rows in CNPJ order; a row whose
  // sincronizar or sincronizacaoInicial reads "TRUE" in any case is skipped.
  // At the end the lines of the CNPJs written are removed from the change
  // lists (as removerLinhasAlteracoes would), each list rewritten once, and
  // the other lines stay for the scheduled task. Errors propagate and end the
  // run before the lists are touched.
  void executarSincronizacaoInicial();
  const std::string& getSistemaBaseSincIni() const { return sistemaBaseSincIni; }
  // The company as one system holds it: an array of one TSincCampos, or empty
  // when the system's base for the CNPJ is a marker. "EFQW" and "DPQW" read
  // their system; any other text (exact comparison) reads SCQW. The caller
  // owns the array; errors propagate.
  using TTarefaControllerDireruzi::getCampos;
  mjson::JsonPtr getCampos(const std::string& siglaSistema, const std::string& cnpj);
  // Writes the values of the array's first object (the TSincCampos keys, less
  // sistema, grupo and codigoEmpresa) for its inscricaoFederal, under
  // mutexSincronizacao(), marks the CNPJ synchronised and removes its lines
  // from the change lists. A missing key, or a date or origin code that is no
  // decimal integer, raises before anything is written.
  void propagarSincInicialPorEmpresa(const mjson::Json& jsDados);
  // Sets sincronizacaoinicial, then sincronizar, of the CNPJ's row.
  void marcarEmpresaSincronizada(const std::string& cnpj);
  // Deletes the change list of each system, unread.
  void excluirArquivosAlteracoes();
  // Removes from each system's change list every line equal (case counts) to
  // the CNPJ's base*code of that system (GEQW: base*code|CNPJ). A list left
  // without lines is deleted; otherwise it is rewritten with the others in
  // their order, in the encoding it was read in, with CR LF line ends.
  void removerLinhasAlteracoes(const std::string& cnpj);

  // ---- the synchronisation registry (tb_sincronizacao); errors propagate
  std::string getBaseSincronizacao(const TDados& dados, SistemaCadastro sistema);
  std::string getCodigoEmpresaSincronizacao(const TDados& dados, SistemaCadastro sistema);
  bool verificarSincronizar(const TDados& dados);
  // The municipality of the IBGE code in the table of the thread's main
  // folder: its state (federal) code; empty when none or for an empty code.
  std::string getCodigoEstadualMunicipio(const std::string& codigoIbge);
  std::string getCodigoFederalMunicipio(const std::string& codigoIbge);

  // ---- the writers. True: written, or nothing to write (a marker base, a
  // missing file, reported by a message); false: failed, and the caller
  // posts the error message. A base or code that is no plain folder name
  // answers false. Errors of the registry and of the integrity-check update
  // propagate.
  //
  // A writer looks up the target's base and code, writes the group table
  // (gravarCadastroGrupo), then the company step (gravarCadastroEmpresa): the
  // histories, each a row of the change date (today when 0) rewritten or
  // appended when the company-folder record differs from the data (false on
  // an engine error, or for a link above 65535), then the company-folder
  // record. ATQW keeps no history. DPQW writes the first record of the
  // company folder, and its change tests and seeds read that record; EFQW and
  // SCQW write the company's own record of the company folder, whose change
  // tests and seeds read that record too, and a company-folder table without
  // it fails before the histories. EFQW logs nothing for a code missing from
  // its group table. A DPQW record's CodigoFederal is replaced by the one of
  // the target group's MUNICIP before it is stored, and the writers after see
  // the replaced value.
  //
  // GEQW's writer has one step, on the company folder's CLI.QD, whose client
  // of the record's inscription is rewritten after its three histories
  // (names, address, register office), each keyed by the client's number. No
  // such client, or one whose Sincronizar option is off, or one gone before
  // the write, answers true and writes nothing more; a client number that is
  // no integer from 0 to 65535 answers false before any history row.
  bool sincronizar(SistemaCadastro sistema, TDados& dados);
  bool gravarCadastroGrupo(SistemaCadastro sistema, TDados& dados);
  bool gravarCadastroEmpresa(SistemaCadastro sistema, TDados& dados);
  // Whether the company-folder record the system's writer compares (`codigo`
  // names the company of EFQW and SCQW, the client's number of GEQW; DPQW
  // reads the first record) differs from the data in that history's fields;
  // false without such a record, and for ATQW.
  bool historicoAlterado(SistemaCadastro sistema, HistoricoCadastro historico, const TDados& dados, int codigo);
  // EFQW's street-type code of a street type, as decimal text: the first key
  // of the code table (Windows-1252 upper case) the text begins with, else
  // the first key occurring in it, else "0".
  static std::string getCodigoTipoLogradouro(const std::string& logradouro);
  // Stores the file's age in its row of the eSocial integrity check (the
  // head office's, for a branch); `codigo` empty for the group table.
  void atualizarCheckESocial(const std::string& pasta, const std::string& arquivo, const std::string& codigo);
  // The head office of a branch: its folder, or its number among the group's
  // 999 company folders (0 when none lists the branch).
  std::string getPastaEmpresaMatriz(const std::string& pastaEmpresa, int codigo);
  int getCodigoEmpresaMatriz(const std::string& pastaGrupo, int codigo);

  // The engine folders the task set last, in Windows form.
  const std::string& getPastaPrincipal() const { return pastaPrincipal; }
  const std::string& getPastaSecundaria() const { return pastaSecundaria; }
  TDMSincronizacaoCadastroEmpresas& getModulo() { return *DMSincCadastroEmpresas; }
  bool getApresentarMensagem() const { return apresentarMensagem; }

 protected:
  // The rename of the change list to its working name; false when it fails.
  virtual bool renomearArquivoControle(const std::string& de, const std::string& para);

 private:
  void adicionarCampoSistemas();
  // Runs `trabalho` and puts back the thread's engine folders and the task's
  // record of them, errors included.
  void comPastasRestauradas(const std::function<void()>& trabalho);
  // Base and code of each system for one CNPJ.
  struct BasesEmpresa {
    PorSistema<std::string> base, codigo;
  };
  BasesEmpresa consultarBases(const std::string& cnpj);
  // Sets the origin and writes the record into the five systems; false
  // (nothing written) without an origin.
  bool gravarSincronizacaoInicial(TDados& dados, const BasesEmpresa& bases);
  // The lines a written CNPJ removes from each system's change list.
  using LinhasPorSistema = PorSistema<std::set<std::string>>;
  static void adicionarLinhas(LinhasPorSistema& linhas, const std::string& cnpj, const BasesEmpresa& bases);
  void removerLinhas(const LinhasPorSistema& linhas);
  mjson::JsonPtr getCamposSistema(SistemaCadastro sistema, const std::string& cnpj);
  void processarArquivo(SistemaCadastro sistema, const std::string& arquivo);
  // The source algorithm and the writer algorithm over a profile.
  void processarLinhas(const PerfilOrigem& perfil, const std::string& sigla, const std::string& arquivo);
  // Lida: read; Ausente: no record the line can name (`erro` says so);
  // Ignorada: a client that takes no part, skipped without a word.
  enum class Leitura { Lida, Ausente, Ignorada };
  Leitura lerEmpresa(const PerfilOrigem& perfil, const std::string& linha, TDados& dados, std::string& erro);
  bool gravarCadastroGrupo(const PerfilDestino& perfil, TDados& dados);
  bool gravarCadastroEmpresa(const PerfilDestino& perfil, TDados& dados);
  bool gravarHistorico(const PerfilHistorico& perfil, const TDados& dados, int codigo);
  bool historicoAlterado(const PerfilHistorico& perfil, const TDados& dados, int codigo);
  // Stores the profile's fields into the record being edited.
  void gravarRegistro(const PerfilDestino& perfil, QWDataSource& ds, TDados& dados);
  void atualizarCodigoFederal(const PerfilDestino& perfil, TDados& dados);
  int getLinkEmpresa(QWTable& tabela, int codigo);
  void iniciarHistorico(const PerfilHistorico& perfil, const TDados& dados, int codigo, int link);
  // Base and code of the target; false when either may not reach a path.
  bool pastasDestino(const PerfilDestino& perfil, const TDados& dados, std::string& base, std::string& codigo);
  void definirPastas(const std::string& principal, const std::string& secundaria);
  void definirPastaSecundaria(const std::string& secundaria);
  std::string codigoMunicipio(const std::string& codigoIbge, const char* campo);
  void inserirErroEmpresa(const std::string& sigla, const std::string& texto);

  std::unique_ptr<TDMSincronizacaoCadastroEmpresas> DMSincCadastroEmpresas;
  std::string ArqAltecoesSistemas = "CadastroEmpAlterado.txt";
  std::string Caminho;
  std::string sistemaBaseSincIni;
  bool apresentarMensagem = false;
  std::string pastaPrincipal;
  std::string pastaSecundaria;
};
