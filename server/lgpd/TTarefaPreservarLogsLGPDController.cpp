/*
 * Copies the desktop programs' access-log records about personal data into the database, then
 * deletes old records of other tables from the desktop files. Executar walks the systems and their
 * groups, and processarLogs walks a group's users, copying first and purging second. The current
 * place travels in members (Sistema, Grupo, DirBase, CodigoGrupoBD, CodigoUsuario) and in
 * vg.NumeroUsuario, which must be set before the helpers that read them. Each pass resumes from
 * its own mark per system, group and user, so a run cut short by the time limit or an error is
 * continued by the next.
 */
#include "server/lgpd/TTarefaPreservarLogsLGPDController.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/db/DatabaseError.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Formata.h"
#include "server/lgpd/TDMUsuarios.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/model/SistemasCadastro.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TQuery.h"
#include "server/persistence/TReferenciaLimpeza.h"

namespace fs = std::filesystem;

namespace {

// Decides both passes in opposite ways: a log record about one of these tables is copied and never
// purged, while one about another table is only marked by the copy and may be purged. Entries must
// be in upper case, as the search raises only its argument. The size must match the entries: a
// larger one would leave empty items, which match a record with no table code.
constexpr std::array<std::string_view, 126> kTabelasDadosPessoais = {
    "AFASTEMP", "ALTADIC",  "ALTCIVIL", "ALTCNH",   "ALTCONT",  "ALTCSNOM", "ALTCTPS",  "ALTDEF",   "ALTEND",
    "ALTESTR",  "ALTGRAU",  "ALTHOR",   "ALTNASC",  "ALTNOME",  "ALTOC",    "ALTRG",    "ALTRIC",   "ALTRNE",
    "ALTSIND",  "AMBTRAB",  "ANIVER",   "AUDITOR",  "BOLETOS",  "CAMPLVR",  "CAT",      "CHEQUES",  "CLI",
    "CLIALT",   "CLIENTES", "CMBSVV",   "COMRDSP",  "CONFENT",  "CONTABI",  "CONTATOS", "CPRBEF",   "CSOCADM",
    "CTRSOC",   "DIPJRS",   "DIRSIND",  "DMED",     "DPDTIR",   "DPEMPREG", "DPFISIC",  "DSPJDR",   "DSPJRS",
    "EMPRACAP", "EMPRACTB", "EMPRAEND", "EMPRAIE",  "EMPRANOM", "EMPRAORG", "EMPRAPAR", "EMPRAREP", "EMPRARES",
    "EMPRARSP", "EMPRATIV", "EMPREGA",  "EMPRESAS", "EMPSOCIO", "ESCNH",    "ESCONT",   "ESCTPS",   "ESDEF",
    "ESEND",    "ESESTR",   "ESNASC",   "ESOCLOG",  "ESRG",     "ESRIC",    "ESRNE",    "ESSOC",    "ESTAB",
    "ESTABI",   "ESTAG",    "ESTRAB",   "EXAMESMD", "FILSIND",  "FISI",     "FISICC",   "FISICPF",  "FORALT",
    "FORN",     "FORNEC",   "FPRCREF",  "FUNCI",    "GRCAGED",  "IDCLIFOR", "IMOVALT",  "IMOVEIS",  "IMPPF",
    "INFATEMP", "INFEMPRG", "INTEGR",   "MEDICOS",  "MVCL",     "MVFR",     "MVPF",     "OBSCONTR", "PARTE",
    "PCNIS",    "PENDESOC", "PROCESOC", "REINTEGR", "RELCLI",   "RESPON",   "RESPRAIS", "RPAC",     "RSPPPP",
    "SAIBSM",   "SAIDCG",   "SAIDGR",   "SAISOC",   "SAISRE",   "SAISTC",   "SAISTM",   "SENUDET",  "SENUSU",
    "SFSUSP",   "SIGECF",   "SIGNATA",  "SLFML",    "SNDTREP",  "SOCIOEMP", "SOCIOS",   "STINF",    "TOMADOR"};

// "a/b" becomes "a/b/" and "a/b/" stays as it is. An empty path stays empty, so that it does not
// turn into the root folder.
std::string comBarra(const fs::path& pasta) {
  std::string s = pasta.string();
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// SQLSTATE classes of a row the database refuses for its own content (data
// exception, integrity constraint): storing it again would fail again.
bool linhaRecusada(const plat::db::DatabaseError& e) {
  // Only the first two characters count: "22001" and "23505" are refusals, while "08006", a
  // connection failure, is not and leaves the record for another run.
  const std::string& estado = e.sqlState();
  return estado.rfind("22", 0) == 0 || estado.rfind("23", 0) == 0;
}

// A data source over `tabela` in `pasta`, closed on every way out.
class FonteDados {
 public:
  // Only points the source at the table and folder; opening is left to the caller. The table is
  // borrowed and must outlive this object.
  FonteDados(QWTable& tabela, const std::string& pasta) : ds("DSLGPD") {
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta);
  }
  QWDataSource ds;

 private:
  FecharAoSair fechar_{ds};  // declared after ds: destroyed before it
};

}  // namespace

// Number 3 gives 10003. A name without a number gives 11000, apart from the codes of the numbered
// systems.
int codigoSistemaBD(const std::string& sistema) {
  const int numero = numeroSistemaCadastro(sistema);
  return numero == 0 ? 11000 : 10000 + numero;
}

// Numbers outside 1 to 5 give an empty name; the loops over the systems stay within that range.
std::string nomeSistema(int numero) {
  switch (numero) {
    case 1: return "ATQW";
    case 2: return "DPQW";
    case 3: return "EFQW";
    case 4: return "GEQW";
    case 5: return "SCQW";
    default: return {};
  }
}

// Three digits is a minimum, not a limit: 7 gives "007" and 1234 gives "1234".
std::string formatarCodigoUsuario(int numero) { return plat::strprintf("%03d", numero); }

// The marker goes only as the whole sequence CR LF "<>:"; a CR LF alone stays. For example, "Nome:
// 'X' #1", the marker and "fim" become "Nome: "X" 1fim".
std::string limparDetalhesLog(const std::string& detalhes) {
  std::string texto = detalhes.empty() ? "0" : detalhes;
  std::replace(texto.begin(), texto.end(), '\'', '"');
  texto = plat::replaceAll(std::move(texto), "\r\n<>:", "");
  std::erase(texto, '#');
  // PostgreSQL text cannot hold a NUL character.
  std::erase(texto, '\0');
  // Tested again because the removals can leave nothing: "##" ends as "0", like an empty input.
  return texto.empty() ? "0" : texto;
}

// Compares the whole code in any case: "clientes" matches, "CLIENTE" does not.
bool TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais(const std::string& arquivo) {
  const std::string maiusculo = plat::utf8::upper(arquivo);
  return std::find(kTabelasDadosPessoais.begin(), kTabelasDadosPessoais.end(), maiusculo) !=
         kTabelasDadosPessoais.end();
}

TTarefaPreservarLogsLGPDController::TTarefaPreservarLogsLGPDController() = default;

TTarefaPreservarLogsLGPDController::~TTarefaPreservarLogsLGPDController() = default;

// Built on first use and then kept, so all passes of this object share the same table objects.
TDMUsuarios& TTarefaPreservarLogsLGPDController::dm() {
  if (!fDM) fDM = std::make_unique<TDMUsuarios>();
  return *fDM;
}

// Writes to the database and can therefore throw when it is lost; Executar is arranged around
// that.
void TTarefaPreservarLogsLGPDController::logDebug(const std::string& mensagem) {
  DMMensagens->inserirLogDebug(mensagem);
}

// Three layers catch failures: the first log line has its own, the work has one that records the
// failed status, and the outermost stops what those two handlers throw themselves.
void TTarefaPreservarLogsLGPDController::Executar() {
  const std::string tarefa = "A tarefa " + std::to_string(getId()) + " - " + getDescricao();
  try {
    // The limit comes from the task's clock, which is set after construction.
    const plat::DateTimeParts hoje = plat::decode(getRelogio().now());
    // Six in the morning of the day after the start. A run started at 22:00 has 8 hours; one
    // started at 01:00 has 29.
    HoraLimite = plat::encodeDate(hoje.year, hoje.month, hoje.day) + 1 + plat::encodeTime(6, 0, 0, 0);
    try {
      logDebug(tarefa + " foi iniciada.");
    } catch (const std::exception& e) {
      // The database was lost at the first line: the run ends before any
      // work, and says so like any other failure of the run.
      logDebug("TTarefaPreservarLogsLGPDController::Executar " + std::string(e.what()));
      atualizarStatusTarefa(tseFinalizadaErro);
      return;
    }
    // Declared outside the inner try, so the closing line is written after the handler below has
    // logged the error and set the status. It also covers the return at the time limit.
    struct Final {
      TTarefaPreservarLogsLGPDController& t;
      const std::string& texto;
      ~Final() { t.logDebug(texto + " foi finalizada."); }
    } final{*this, tarefa};
    try {
      atualizarStatusTarefa(tseEmExecucao);
      // Uses Sistema, Grupo and DirBase for its own walk, so it has to finish before the loop
      // below sets them.
      apagarArquivosAntigos();
      for (int numero = 1; numero <= 5; ++numero) {
        Sistema = nomeSistema(numero);
        logDebug("Sistema Atual: " + Sistema);
        const std::vector<std::string> grupos = listarGrupos();
        std::string lista = "Grupos Encontrados:\r\n\r\n";
        for (const auto& g : grupos) lista += g + "\r\n";
        logDebug(lista);
        for (const auto& g : grupos) {
          Grupo = g;
          logDebug("Grupo Atual: " + Grupo);
          // Must come before processarLogs: the marks and log rows take the group's id from
          // CodigoGrupoBD, which this call sets.
          gravarGrupoBD();
          processarLogs();
          // processarLogs does not report why it returned, so the clock is asked again here to end
          // the outer loops too.
          if (horaLimiteAtingida()) return;
        }
      }
      atualizarStatusTarefa(tseFinalizadaSucesso);
    } catch (const std::exception& e) {
      logDebug("TTarefaPreservarLogsLGPDController::Executar " + std::string(e.what()));
      atualizarStatusTarefa(tseFinalizadaErro);
    }
  } catch (...) {
    // The run never lets an exception reach the scheduler: a failure to log
    // or to record the failed status has nowhere else to go.
  }
}

// Gives the group folders of the current Sistema in upper case, or an empty list when the system
// has no folder here. Sorting comes before the upper-casing and goes by the bytes of the names on
// disk: "b" and "C" come out as "C", "B".
std::vector<std::string> TTarefaPreservarLogsLGPDController::listarGrupos() {
  std::vector<std::string> grupos;
  const fs::path pasta = caminhoLocalDesktop(getPastaSistemas() + Sistema + "\\");
  // With the error code a missing folder is just "no groups". The iterator below is used without
  // one, so a folder that cannot be read throws and ends the run in Executar's handler.
  std::error_code erro;
  if (pasta.empty() || !fs::is_directory(pasta, erro)) return grupos;
  std::vector<std::string> nomes;
  for (const auto& entrada : fs::directory_iterator(pasta)) {
    if (!entrada.is_directory(erro)) continue;
    const std::string nome = entrada.path().filename().string();
    // This folder, in any case, is not a work group.
    if (plat::utf8::upper(nome) == "SISTEMA") continue;
    nomes.push_back(nome);
  }
  std::sort(nomes.begin(), nomes.end());
  for (const auto& n : nomes) grupos.push_back(plat::utf8::upper(n));
  return grupos;
}

// Finds the group's id, inserting the group when it is new and reading the generated id back after
// a short wait. If the second read finds nothing either, CodigoGrupoBD becomes "0".
void TTarefaPreservarLogsLGPDController::gravarGrupoBD() {
  const int sistema = codigoSistemaBD(Sistema);
  int id = TPersisteLogsLGPD().getIdGrupo(Grupo, sistema);
  if (id == 0) {
    TPersisteLogsLGPD().inserirGrupo(Grupo, sistema);
    getRelogio().sleep(std::chrono::milliseconds(100));
    id = TPersisteLogsLGPD().getIdGrupo(Grupo, sistema);
  }
  CodigoGrupoBD = std::to_string(id);
}

int TTarefaPreservarLogsLGPDController::sistemaBD() const { return codigoSistemaBD(Sistema); }
// std::stoi throws on an empty text, so gravarGrupoBD must have run before this one, and
// processarLogs must have set CodigoUsuario before the next. Leading zeros do no harm: "007" is
// read in base 10 as 7.
int TTarefaPreservarLogsLGPDController::grupoBD() const { return std::stoi(CodigoGrupoBD); }
int TTarefaPreservarLogsLGPDController::usuarioBD() const { return std::stoi(CodigoUsuario); }

// An empty result means that DirBase has no local folder; otherwise it ends in a slash, so file
// names can be appended directly.
std::string TTarefaPreservarLogsLGPDController::pastaLocal() const {
  const fs::path local = caminhoLocalDesktop(DirBase);
  return local.empty() ? std::string() : comBarra(local);
}

// The general data folder stands beside the system folders: a DirBase ending in "DPQW\ABC\" gives
// the same path ending in "DADOSGERAIS\". If the system and group are not found in DirBase, the
// folder is left unchanged.
std::string TTarefaPreservarLogsLGPDController::pastaDadosGerais() const {
  std::string pasta = DirBase;
  const std::string trecho = Sistema + "\\" + Grupo;
  const std::size_t p = pasta.find(trecho);
  if (p != std::string::npos) pasta.replace(p, trecho.size(), "DADOSGERAIS");
  const fs::path local = caminhoLocalDesktop(pasta);
  return local.empty() ? std::string() : comBarra(local);
}

// A missing register is an ordinary answer (false) and not an error, so the callers fall back to
// no users, no name or no cut date.
bool TTarefaPreservarLogsLGPDController::abrirUsuarios(QWDataSource& ds) {
  if (!ds.Existe()) return false;
  ds.Open(true);
  return true;
}

// The number of records in the register, 0 when it is missing. The loops over users take it as the
// highest user number to try.
int TTarefaPreservarLogsLGPDController::quantidadeUsuarios() {
  // Every method here that opens a desktop table keeps this order: scope object, main folder, data
  // source. Destruction runs backwards, so the source closes before the scope object goes.
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = pastaLocal();
  FonteDados f(dm().TBUsuarios, pastaDadosGerais());
  if (!abrirUsuarios(f.ds)) return 0;
  f.ds.First();
  return static_cast<int>(f.ds.CountReg());
}

// The search runs only if the register could be opened. The key is the plain number, "7" and not
// "007".
bool TTarefaPreservarLogsLGPDController::buscarUsuario(QWDataSource& ds, int numero) {
  return abrirUsuarios(ds) && ds.BuscaKeyBD("Codigo", std::to_string(numero), true, true);
}

// Empty both when the user is not found and when the name is blank; usuarioCadastrado treats the
// two alike.
std::string TTarefaPreservarLogsLGPDController::nomeUsuarioDesktop(int numero) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = pastaLocal();
  FonteDados f(dm().TBUsuarios, pastaDadosGerais());
  return buscarUsuario(f.ds, numero) ? f.ds.GT("Nome") : std::string();
}

// The desktop register is read only for a number the database does not know yet, so a name already
// stored is not refreshed here.
bool TTarefaPreservarLogsLGPDController::usuarioCadastrado() {
  if (TPersisteLogsLGPD().existeUsuario(usuarioBD())) return true;
  const std::string nome = nomeUsuarioDesktop(usuarioBD());
  if (nome.empty()) return false;
  TPersisteLogsLGPD().inserirUsuario(usuarioBD(), nome);
  return true;
}

// A user missing from the register counts as not active, the same as one with a leaving date.
bool TTarefaPreservarLogsLGPDController::usuarioAtivo(int numero) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = pastaLocal();
  FonteDados f(dm().TBUsuarios, pastaDadosGerais());
  return buscarUsuario(f.ds, numero) && f.ds.GV("DataSaida").real() == 0;
}

// Returns the newest date that may be purged, as year, month and day in one number, which compares
// directly with the log's Data. Empty means no purge: the user is not found or DiasLog is 0.
std::string TTarefaPreservarLogsLGPDController::dataCorteExpurgo(int numero) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = pastaLocal();
  FonteDados f(dm().TBUsuarios, pastaDadosGerais());
  if (!buscarUsuario(f.ds, numero)) return {};
  const int dias = static_cast<int>(f.ds.GV("DiasLog").inteiro());
  if (dias == 0) return {};
  // A clock set ahead must not make every record look old: the day counts
  // from the history's reference when that is earlier.
  TReferenciaLimpeza& referencia = fReferencia ? *fReferencia : TReferenciaLimpeza::processo();
  plat::TDateTime agora = getRelogio().now();
  {
    // The inner block gives the query back as soon as the reference has been read.
    TQuery q;
    const auto fechar = q.fecharAoSair();
    // Taking the earlier moment can only move the cut date back, so a doubt about the clock keeps
    // records instead of deleting them.
    agora = std::min(agora, referencia.momento(q.conexao()).referencia);
  }
  const plat::DateTimeParts hoje = plat::decode(agora);
  // 5 March 2030 enters the calculation as 2030 * 10000 + 3 * 100 + 5 = 20300305.
  return std::to_string(CalculaDatas(hoje.year * 10000 + hoje.month * 100 + hoje.day, dias, 8));
}

// Compared in whole milliseconds, because a TDateTime is a fraction of a day and two equal times
// may differ in their last bits. Reaching the limit exactly counts.
bool TTarefaPreservarLogsLGPDController::horaLimiteAtingida() {
  return plat::toMillis(getRelogio().now()) >= plat::toMillis(HoraLimite);
}

void TTarefaPreservarLogsLGPDController::processarLogs() {
  // Set first, because pastaLocal and pastaDadosGerais both derive their folders from it.
  DirBase = getPastaSistemas() + Sistema + "\\" + Grupo + "\\";
  const std::string local = pastaLocal();
  if (local.empty() || !plat::directoryExists(local)) return;
  logDebug("Processando Usu\u00e1rios. " + DirBase);
  // The register is read again before each user: one the office adds during
  // the night is reached in this same run.
  for (int n = 1; n <= quantidadeUsuarios(); ++n) {
    const std::string codigo = formatarCodigoUsuario(n);
    const std::string arquivo = DirBase + "GLG" + codigo + ".QD";
    logDebug("processarLogs " + arquivo);
    // Numbers without a log file are passed over before any search in the register.
    if (!plat::fileExists(local + "GLG" + codigo + ".QD")) continue;
    gravarArquivoControleVNemExecucao();
    if (horaLimiteAtingida()) return;
    CodigoUsuario = codigo;
    // The same user in two forms that must agree: CodigoUsuario feeds the database calls, while
    // this number selects the file TBLog opens and the user whose cut date the purge looks up.
    vg.NumeroUsuario = n;
    logDebug("Usu\u00e1rio Atual " + codigo);
    if (n >= 300) {
      // The engine would open a shared "GLG.QD" for such a number.
      logDebug("Usu\u00e1rio sem arquivo de log pr\u00f3prio (n\u00famero acima de 299). " + DirBase);
      continue;
    }
    // Comes before the test for a leaving date, so the name of a user who has left is still
    // stored.
    if (!usuarioCadastrado()) {
      logDebug("Usu\u00e1rio n\u00e3o foi encontrado no Cadastro de Usuarios. " + DirBase);
      continue;
    }
    if (!usuarioAtivo(n)) {
      logDebug("Usu\u00e1rio possui Data de Sa\u00edda no Cadastro de Usuarios. " + DirBase);
      continue;
    }
    // An exception ends the work on this user only. The copy may also return early without
    // throwing, and the purge then still runs; no uncopied record is lost by that, because the
    // purge keeps those about personal data.
    try {
      processarLogUsuario();
      expurgarLogsUsuario();
    } catch (const std::exception&) {
      logDebug("Ocorreu um erro inesperado ao Salvar Logs LGPD");
    }
  }
}

// The flag is changed only after the insert succeeded, so a failed insert is tried as an insert
// again and later calls update the same mark.
void TTarefaPreservarLogsLGPDController::gravarUltimoCodigoLido(int codigo, bool& marcaExiste) {
  if (marcaExiste) {
    TPersisteLogsLGPD().atualizarUltimoCodigoLido(sistemaBD(), grupoBD(), usuarioBD(), codigo);
  } else {
    TPersisteLogsLGPD().inserirUltimoCodigoLido(sistemaBD(), grupoBD(), usuarioBD(), codigo);
    marcaExiste = true;
  }
}

// Same rule as gravarUltimoCodigoLido, on the purge's own mark.
void TTarefaPreservarLogsLGPDController::gravarUltimoCodigoExpurgado(int codigo, bool& marcaExiste) {
  if (marcaExiste) {
    TPersisteLogsLGPD().atualizarUltimoCodigoExpurgado(sistemaBD(), grupoBD(), usuarioBD(), codigo);
  } else {
    TPersisteLogsLGPD().inserirUltimoCodigoExpurgado(sistemaBD(), grupoBD(), usuarioBD(), codigo);
    marcaExiste = true;
  }
}

// Stores the record `ds` stands on together with the copy's mark, so it must be called before the
// source moves on.
void TTarefaPreservarLogsLGPDController::gravarLogLGPD(const std::string& dataHora, QWDataSource& ds,
                                                       const std::string& detalhes, int codigo, bool& marcaExiste) {
  std::string arquivo = ds.GT("Arquivo");
  if (arquivo.empty()) arquivo = "0";
  TPersisteLogsLGPD().inserirLogMarcandoLido(
      sistemaBD(), usuarioBD(), grupoBD(), dataHora, static_cast<int>(ds.GV("Operacao").inteiro()),
      static_cast<int>(ds.GV("Empresa").inteiro()), arquivo, static_cast<int>(ds.GV("Registro").inteiro()),
      limparDetalhesLog(detalhes), codigo, marcaExiste);
  // Reached only when the transaction was committed: from here on there is a mark to update.
  marcaExiste = true;
}

namespace {

// The time is padded to two digits each: 9, 5 and 3 give "09:05:03".
std::string dataHoraLog(QWDataSource& ds) {
  return FormData(std::to_string(ds.GV("Data").inteiro())) + " " +
         plat::strprintf("%02d:%02d:%02d", static_cast<int>(ds.GV("Hora").inteiro()),
                         static_cast<int>(ds.GV("Minuto").inteiro()), static_cast<int>(ds.GV("Segundo").inteiro()));
}

}  // namespace

// Copies the user's new records one by one, each with its own transaction, so that a stop at any
// point keeps what was done. Records about other tables only move the mark.
void TTarefaPreservarLogsLGPDController::processarLogUsuario() {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = pastaLocal();
  FonteDados f(dm().TBLog, pastaLocal());
  QWDataSource& ds = f.ds;
  ds.Open(true);
  if (ds.CountReg() == 0) return;
  ds.First();
  const int lido = TPersisteLogsLGPD().getUltimoCodigoLido(sistemaBD(), grupoBD(), usuarioBD());
  // No mark (-1) gives 0 and a later insert; a stored 0 also skips nothing but leads to an update.
  // With 57, records up to 57 are skipped and 58 is the first one examined.
  const int64_t marca = lido < 0 ? 0 : lido;
  bool marcaExiste = lido >= 0;
  bool algumNovo = false;
  for (; !ds.Eof(); ds.Next()) {
    gravarArquivoControleVNemExecucao();
    const int64_t codigo = ds.GV("Codigo").inteiro();
    // Records stand in Codigo order: those up to the mark were settled.
    if (marca != 0 && codigo <= marca) continue;
    algumNovo = true;
    // Nothing to copy, but the mark still moves so that later runs do not examine the record
    // again.
    if (!arquivoComDadosPessoais(ds.GT("Arquivo"))) {
      gravarUltimoCodigoLido(static_cast<int>(codigo), marcaExiste);
      continue;
    }
    // The record stays unmarked, so the next run copies it.
    if (horaLimiteAtingida()) return;
    try {
      gravarLogLGPD(dataHoraLog(ds), ds, ds.GT("Detalhes"), static_cast<int>(codigo), marcaExiste);
      continue;
    } catch (const std::exception& e) {
      logDebug("Erro processarLogUsuario:" + std::string(e.what()) + " - CodigoLog: " + std::to_string(codigo));
      const auto* erroBanco = dynamic_cast<const plat::db::DatabaseError*>(&e);
      // A passing failure leaves the record for the next run; a row the
      // database refuses for its content would be refused in every run.
      if (erroBanco == nullptr || !linhaRecusada(*erroBanco)) return;
    }
    // Refused: the mark passes it alone.
    gravarUltimoCodigoLido(static_cast<int>(codigo), marcaExiste);
  }
  // Reached only when the whole log was read; the returns inside the loop leave without this
  // message.
  if (!algumNovo) logDebug("N\u00e3o h\u00e0 nenhum log novo desde o \u00faltimo processamento.");
}

// Deletes records dated up to the cut that are not about personal data. It has its own mark
// because a record already settled by the copy may still be too young to delete.
void TTarefaPreservarLogsLGPDController::expurgarLogsUsuario() {
  logDebug("LGPD - expurgarLogsUsuario INI");
  // Fetched before the log is opened: without a cut date there is nothing to purge and the file is
  // left alone.
  const std::string textoCorte = dataCorteExpurgo(vg.NumeroUsuario);
  if (textoCorte.empty()) return;
  const int64_t corte = std::stoll(textoCorte);
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vg.DiretorioPrincipal = pastaLocal();
  // Has to run before the table is opened, since it can change the table's definition.
  dm().definirIndicesLog();
  FonteDados f(dm().TBLog, pastaLocal());
  QWDataSource& ds = f.ds;
  ds.Open(false);
  const int64_t total = ds.CountReg();
  logDebug("Total de registros lidos: " + std::to_string(total));
  if (total == 0) return;
  ds.Last();
  // Fixes the end of the walk now, so records with higher codes added while it runs are left for
  // the next one.
  const int64_t ultimo = ds.GV("Codigo").inteiro();
  logDebug("ultimoLogAVerificar: " + std::to_string(ultimo));
  ds.First();
  const int expurgado = TPersisteLogsLGPD().getUltimoCodigoExpurgado(sistemaBD(), grupoBD(), usuarioBD());
  const int64_t marca = expurgado < 0 ? 0 : expurgado;
  bool marcaExiste = expurgado >= 0;
  bool algumNovo = false;
  // The mark moves only over settled records (deleted, or kept for their
  // personal data) and stops at the first one kept for being too young or
  // whose deletion failed, so later runs look at it again.
  bool marcaAvanca = true;
  // Example: 10 is old and deleted (mark 10), 11 is about personal data (mark 11), 12 is too
  // young, 13 is old and deleted. The mark stays at 11, so the next run starts again at 12.
  while (!ds.Eof()) {
    gravarArquivoControleVNemExecucao();
    const int64_t codigo = ds.GV("Codigo").inteiro();
    const int64_t data = ds.GV("Data").inteiro();
    logDebug("Expurgos: Codigo - Log : " + std::to_string(codigo) + " - Data: " + std::to_string(data));
    // With `ultimo` at 0 the upper bound is off; a code of 0 ends the walk in any case.
    if ((codigo > ultimo && ultimo != 0) || codigo == 0) break;
    if (marca != 0 && codigo <= marca) {
      ds.Next();
      continue;
    }
    algumNovo = true;
    // A record dated on the cut day itself is old enough. Age is tested before the table, so a
    // young record about personal data stops the mark as well.
    if (data > corte) {
      marcaAvanca = false;
      ds.Next();
      continue;
    }
    if (arquivoComDadosPessoais(ds.GT("Arquivo"))) {
      if (marcaAvanca) gravarUltimoCodigoExpurgado(static_cast<int>(codigo), marcaExiste);
      ds.Next();
      continue;
    }
    // Asked only before a deletion; skipping and marking records goes on past the limit.
    if (horaLimiteAtingida()) return;
    try {
      // The data source then stands on the record that followed.
      ds.Delete(false);
    } catch (const std::exception& e) {
      // The record stays in the file, so the source must be moved on by hand or the loop would
      // meet it again.
      logDebug(std::to_string(codigo) + " Erro Delete: " + e.what());
      marcaAvanca = false;
      ds.Next();
      continue;
    }
    // No Next() on this path: Delete already moved to the following record, and another step would
    // skip one.
    if (marcaAvanca) gravarUltimoCodigoExpurgado(static_cast<int>(codigo), marcaExiste);
  }
  if (!algumNovo) logDebug("N\u00e3o h\u00e0 nenhum log novo para expurgar, desde o \u00faltimo processamento.");
  logDebug("LGPD - expurgarLogsUsuario FIM");
}

// Removes leftover files of the desktop programs once per installation: the marker file in the
// server's program folder makes later runs return at once.
void TTarefaPreservarLogsLGPDController::apagarArquivosAntigos() {
  const std::string marcador = comBarra(getPastaProgramaServidor()) + "DELLOGSOLD.QD";
  if (plat::fileExists(marcador)) return;
  for (int numero = 1; numero <= 5; ++numero) {
    Sistema = nomeSistema(numero);
    for (const auto& g : listarGrupos()) {
      Grupo = g;
      DirBase = getPastaSistemas() + Sistema + "\\" + Grupo + "\\";
      const std::string local = pastaLocal();
      if (local.empty() || !plat::directoryExists(local)) continue;
      logDebug("Processando Arquivos Antigos. " + DirBase);
      auto apagar = [&](const std::string& nome) { plat::removeFile(plat::resolveFileName(local + nome)); };
      const int usuarios = quantidadeUsuarios();
      // Starts at 0, unlike the loop in processarLogs, and tries the plain and the padded number.
      // User 7 gives "_LGP_7.QD" and "_LGP_007.QD", and the same for "_LGS_"; from 100 on both
      // forms are one name.
      for (int n = 0; n <= usuarios; ++n) {
        const std::string p = formatarCodigoUsuario(n);
        for (const std::string& nome : {"_LGP_" + std::to_string(n) + ".QD", "_LGS_" + std::to_string(n) + ".QD",
                                        "_LGP_" + p + ".QD", "_LGS_" + p + ".QD"})
          apagar(nome);
      }
      // CONFENT.QD decides for the whole set: without it the other files are left where they are.
      if (plat::fileExists(local + "CONFENT.QD")) {
        for (const char* nome :
             {"CONFENT.QD", "CONFENT.Q01", "CONFENT.Q02", "CONFENT.QE", "MULTMNO.QD", "MONOMULT.MNO"})
          apagar(nome);
      }
    }
  }
  // Created last, so a pass ended by an exception leaves no marker and the next run starts it
  // again.
  plat::createEmptyFile(marcador);
}
