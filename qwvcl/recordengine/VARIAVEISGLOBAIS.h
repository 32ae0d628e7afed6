#pragma once
// The record engine's process-wide state, the one object `vg`: the data
// folders that the folder kinds resolve to, the current user and company, the
// colours and switches the data-aware controls read, and the open session file.
//
// Folders, the current company and the current user number are held per
// thread: each run or remote call sets its own (ContextoPastas saves and
// restores them around a piece of work), so concurrent runs never mix
// companies or users' files. A new thread starts with them empty (user 0).
// Everything else is process-wide and set once at start-up, before threads
// start, except where a member says otherwise.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/File.h"

class QWDataSource;

// Which folder holds a data source's files.
enum TiposDiretoriosDS {
  tdsTabela,           // the table definition's own kind
  tdsPrincipal,        // DiretorioPrincipal
  tdsSecundario,       // DiretorioSecundario
  tdsSecundarioMovel,  // DiretorioSecundarioMovel
  tdsExplicito,        // the data source's own folder (DiretorioExplicito for the engine's tables)
  tdsDadosGerais,      // DiretorioDadosGerais
};

class VARIAVEISGLOBAIS {
 public:
  VARIAVEISGLOBAIS() = default;
  ~VARIAVEISGLOBAIS();
  VARIAVEISGLOBAIS(const VARIAVEISGLOBAIS&) = delete;
  VARIAVEISGLOBAIS& operator=(const VARIAVEISGLOBAIS&) = delete;

  std::function<void(QWDataSource*)> OnRelatorio;

  // Per thread. Folders end with their separator.
  static thread_local std::string DiretorioPrincipal;   // current work group
  static thread_local std::string DiretorioSecundario;  // current company
  static thread_local std::string DiretorioSecundarioMovel;
  static thread_local std::string DiretorioExplicito;
  static thread_local std::string DiretorioDadosGerais;
  static thread_local int32_t CodigoEmpresa;
  // 1 to 99 on the desktop; 0 for none. It selects the per-user files
  // (ExclusivoUsuario tables, session bytes), so two runs working for two
  // users at once must not share it.
  static thread_local int32_t NumeroUsuario;

  // Saves the calling thread's folders, company and user number on
  // construction and puts them back on destruction.
  class ContextoPastas {
   public:
    ContextoPastas();
    ~ContextoPastas();
    ContextoPastas(const ContextoPastas&) = delete;
    ContextoPastas& operator=(const ContextoPastas&) = delete;

    // Empties everything a context saves (folders, company, user 0), the
    // state of a new thread, so a piece of work starts from nothing that
    // the previous one on this thread chose.
    static void limpar();

   private:
    std::string principal_, secundario_, secundarioMovel_, explicito_, dadosGerais_;
    int32_t codigoEmpresa_;
    int32_t numeroUsuario_;
    uint64_t corrida_;
  };

  // Whether the data file `nome` exists, for a read that creates nothing.
  // Inside a run (a ContextoPastas) a file found absent is remembered for the
  // rest of that run on this thread, so an optional table the installation
  // does not have costs one case-blind look-up per run, not one per search;
  // a table another program creates meanwhile is seen by the next run, as
  // the desktop programs see their own tables. A run nested in another
  // looks for itself and leaves the outer run's memory as it was. Outside
  // any run every call looks.
  static bool DadosExistemNaCorrida(const std::string& nome);
  // The file `nome` was opened for writing by this thread (and so exists):
  // forgotten as absent, so this run's own reads see what it wrote.
  static void DadosCriadosNaCorrida(const std::string& nome);

  std::string SenhaCertificado;
  std::string LocalTemporario;
  bool UsaLocalTemporario = false;
  bool LocalTemporarioAtivo = false;
  int32_t LimTamExclArq = 0;
  int32_t LimRegIndArq = 0;
  int32_t LimTamIndArq = 0;
  bool EdicaoAutomatica = false;
  std::string NomeUsuario;
  // Non-zero when the program works in a secondary data context; only then
  // does the e-mail form remember the last recipients (DFNMAIL.QD).
  int32_t MarcadorDadosSecundarios = 0;
  uint32_t CorFoco = 0x00FFFF00;
  uint32_t CorDesabilitado = 0x00D7D7D7;
  uint32_t CorTextoDesabilitado = 0x80000011;  // the system's grey-text colour
  bool ClassificacaoOitoNiveis = false;
  std::array<std::string, 256> NomesUsuarios;
  // One byte per company code 1 to 1000 (index 0 unused): non-zero means the
  // user has no access to that company.
  std::array<uint8_t, 1001> EmpresasSemAcesso{};

  // The settings store: the lock date and period start in SVCDATAS (folder of
  // the kind given), the period end and three limits in SVCGERAL (main
  // folder; the limits in the main folder always). Dates are yyyymmdd, 0 for
  // none. Errors are shown and never thrown: a getter then gives 0.
  int GetDataBloqueio(TiposDiretoriosDS tipo);
  void SetDataBloqueio(int data, TiposDiretoriosDS tipo);
  int GetDataInicio(TiposDiretoriosDS tipo);
  void SetDataInicio(int data, TiposDiretoriosDS tipo);
  int GetDataFinal(TiposDiretoriosDS tipo);
  void SetDataFinal(int data, TiposDiretoriosDS tipo);
  int GetLimTamExclArq();
  void SetLimTamExclArq(int valor);
  int GetLimRegIndArq();
  void SetLimRegIndArq(int valor);
  int GetLimTamIndArq();
  void SetLimTamIndArq(int valor);

  // Makes LocalTemporario ready when the application wants it, it lies on
  // another file system than DiretorioPrincipal and that one has more than
  // 50,000,000 bytes free; LocalTemporarioAtivo tells the outcome.
  void IniciaLocalTemporario();
  // LocalTemporarioAtivo becomes false; true when there is no folder to
  // remove. An existing folder is never removed (false), as in every program
  // of the system.
  bool FinalizaLocalTemporario();

  // The user audit log: two files per user in DiretorioPrincipal, "_LGP_<u>.QD"
  // (30-byte entries) and "_LGS_<u>.QD" (descriptions); FORMAT.md has the
  // bytes. NivelLog 0 logs the first action of a run, 1 every action, 2 every
  // action with the changed fields; DiasLog is the retention (0: never asks
  // to purge); DataUltimoLog the date of the last logged call of this run.
  // Desktop use: the servers never turn a data source's GravaLog on.
  int NivelLog = 0;
  int DiasLog = 0;
  int32_t DataUltimoLog = 0;
  // The log's clock (empty: plat::now); tests set it.
  std::function<double()> AgoraLog;
  // Logs one action: of a data source (its state tells insert, change or
  // delete; only with its GravaLog on), or without one of the file `arquivo`
  // (a name of at most 8 characters, or a path). Shows its own errors and
  // never throws.
  void IncluiLog(QWDataSource* ds, int32_t registro, const std::string& arquivo, const std::string& descricao);
  // Removes the entries dated on or before `limite` (yyyymmdd) through work
  // files renamed over the logs. Leftover work files of a failed purge block
  // it with a message. Throws on failure.
  void ExpurgaLog(int32_t limite);

  // The folder of a kind for the calling thread (tdsTabela: empty).
  static std::string Diretorio(TiposDiretoriosDS tipo);

  // Sessions: one-byte locks at offset `sessao` of SESSAO.BD in the main
  // folder, the number read as unsigned 32 bits (a negative one names a byte
  // from 2^31 up). Takes the session or throws: "Erro tentando abrir Sessão '<nome>'."
  // when the file cannot be opened, "Não foi possível abrir Sessão '<nome>'.
  // Arquivos em uso por outro(s) usuário(s)." after 4 refused attempts 1 second
  // apart. A session held is refused even to the thread or program holding it.
  // The session file of each main folder stays open until EncerraSessaoBD.
  void IniciaSessaoBD(int sessao, const std::string& nome);
  // Releases the session; nothing when no session file of the main folder is
  // open; throws "Erro desbloqueando tabela = <n>" when it is not held.
  void FinalizaSessaoBD(int sessao);
  // Closes every session file, releasing every session of the program.
  void EncerraSessaoBD();
  bool SessaoAberta() const;

  // Use of a folder through EXCLUSIV.EXC in the folder of `tipo`: shared use
  // holds byte NumeroUsuario, exclusive use byte 100 + NumeroUsuario. Returns
  // a handle for LimpaExclusividade, or -1 when the file cannot be opened or
  // the use is refused (exclusive use with `perguntar` first asks whether to
  // try again, listing the users in the way).
  int RequerExclusividade(TiposDiretoriosDS tipo, bool compartilhado, bool perguntar);
  // Ends the use the handle holds; nothing for 0 and -1.
  void LimpaExclusividade(int handle);

  // The last folder name of DiretorioPrincipal in upper case
  // ("C:\DADOS\Grupo01\" gives "GRUPO01"); the whole text when it has none.
  static std::string GrupoAtual();

 private:
  // The audit log's description of the changed (or, deleting, every) field
  // of a data source, UTF-8.
  static std::string descricaoAlteracoes(QWDataSource& ds);
  mutable std::mutex sessaoMutex_;
  // ArquivoSessao of each main folder: folders are per thread, sessions of one
  // work group must meet in that group's file.
  std::map<std::string, std::shared_ptr<plat::File>> ArquivoSessao;
  std::mutex exclusividadeMutex_;
  std::map<int, std::unique_ptr<plat::File>> exclusividades_;
};

extern VARIAVEISGLOBAIS vg;
