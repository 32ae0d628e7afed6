// The update task's installation in one systems root: the table of
// downloaded updates of each desktop program, the waiting rules after a
// release, the lock of a program that stays out of date, the stored
// installer (run only while its file matches the digest recorded at its
// download) and the server's and client's own cases.

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "server/core/TCentralVersoes.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/tasks/maintenance/TDMAtualizacoes.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

namespace fs = std::filesystem;

namespace {

// Gives today as year, month and day digits in one integer, the form contarDiasUteis compares and
// DataStr receives.
int32_t hojeNumerico(plat::Clock& relogio) {
  const plat::DateTimeParts p = plat::decode(relogio.now());
  return p.year * 10000 + p.month * 100 + p.day;
}

// The server's program in a folder: the Windows name or ours, in any case,
// with or without ".exe".
bool existeProgramaServidor(const fs::path& pasta) {
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::string nome = plat::utf8::lower(it->path().filename().string());
    if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".exe") == 0) nome.resize(nome.size() - 4);
    // A folder bearing the program's name does not count; it must be a regular file.
    if ((nome == "voduzedovorn" || nome == "direruzivorn") && it->is_regular_file(ec)) return true;
  }
  return false;
}

// The system's table of downloaded updates, open for writing and closed on
// every way out.
class TabelaAtualizacoes {
 public:
  explicit TabelaAtualizacoes(const fs::path& pasta) { abrirAtualizacoes(ds, dm, pasta, false); }
  ~TabelaAtualizacoes() {
    try {
      // An exception leaving a destructor would terminate the process, hence the catch-all around
      // the close.
      ds.Close();
    } catch (...) {
      // In a destructor: the table is closed best effort.
    }
  }
  TabelaAtualizacoes(const TabelaAtualizacoes&) = delete;
  TabelaAtualizacoes& operator=(const TabelaAtualizacoes&) = delete;

  // Declared before ds, so it is built first and destroyed last: dm is still there while ds is
  // being torn down.
  TDMAtualizacoes dm;
  QWDataSource ds{"DSAtualizacoes", "TTarefaAtualizacaoController"};
};

// The drive of a root in Windows form: "C:", or "\\server\share".
std::string unidadeDaRaiz(const std::string& raiz) {
  if (raiz.rfind("\\\\", 0) == 0) {
    // The search starts at 2 to pass the leading pair of backslashes. For "\\srv\dados\QWSFTW\" it
    // finds the one after srv, then the one after dados, and the cut leaves "\\srv\dados". A root
    // with no further backslash is returned whole.
    const auto servidor = raiz.find('\\', 2);
    if (servidor == std::string::npos) return raiz;
    const auto compartilhamento = raiz.find('\\', servidor + 1);
    return compartilhamento == std::string::npos ? raiz : raiz.substr(0, compartilhamento);
  }
  return raiz.substr(0, 2);
}

}  // namespace

// Expects an upper-case code, because the comparisons are exact; instalarAtualizacao converts it
// first. Three layouts are known: VORN's server in DIRERUZI, MIQW directly in its folder, and the
// rest in SISTEMA, so code ABCD under "C:\QWSFTW\" is sought at "C:\QWSFTW\ABCD\SISTEMA\ABCD.exe".
bool TTarefaAtualizacaoController::existeExecutavelSistema(const std::string& codigo) {
  std::error_code ec;
  if (codigo == "VORN") {
    const fs::path pasta = local(DiretorioQW + codigo + "\\DIRERUZI\\");
    return !pasta.empty() && existeProgramaServidor(pasta);
  }
  const std::string exe = codigo == "MIQW" ? DiretorioQW + codigo + "\\" + codigo + ".exe"
                                           : DiretorioQW + codigo + "\\SISTEMA\\" + codigo + ".exe";
  const fs::path arquivo = local(exe);
  return !arquivo.empty() && fs::is_regular_file(arquivo, ec);
}

// Compares the file on disk with the digest kept in the records. A false answer makes
// atualizarSistema download the installer again, even when the version is already the offered one.
bool TTarefaAtualizacaoController::instaladorArmazenadoConfere(const std::string& sigla) {
  const fs::path arquivo = local(getCaminhoInstalador(sigla));
  return !arquivo.empty() && TCentralVersoes::instaladorConfere(arquivo, persistencia()->getHash(sigla));
}

// Installs in the root that DiretorioQW names at the time of the call. The waiting rules come
// first and apply to all systems; VORN and MIQW then branch off before the running, conversion and
// lock rules, which concern the other programs.
void TTarefaAtualizacaoController::instalarAtualizacao(const std::string& sigla) {
  const std::string codigo = plat::utf8::upper(sigla);
  debug("Iniciado processo de atualização do " + codigo);
  // Its destructor writes the closing line on every way out, whether by one of the many returns or
  // by an exception.
  struct Final {
    TTarefaAtualizacaoController& t;
    ~Final() { t.debug("Finalizado processo de atualização."); }
  } final{*this};

  if (!existeExecutavelSistema(codigo)) {
    debug("Executável do sistema " + codigo + " não existe no diretório " + DiretorioQW + codigo + ".");
    return;
  }
  // With getAtualizarSistemas on, both waiting rules are skipped and the installation may go ahead
  // on the release day itself.
  if (!getAtualizarSistemas()) {
    const std::string liberacao = plat::dateToStr(getDataLiberacao(codigo));
    if (getNaoAtualizar(codigo)) {
      aviso("Há uma nova versão disponível do " + codigo +
            ". Sistema será atualizado automaticamente no dia seguinte após a liberação. Data Liberação: " + liberacao +
            ". \r\nDiretório: " + DiretorioQW);
      return;
    }
    // A revenda value of 1 lifts this wait. contarDiasUteis starts at 1, so counts 1 and 2 wait
    // and 3 is the first that installs.
    if (getRevendaAtualizacao(codigo) != 1 && getDiasUteisLiberacao(codigo) < 3) {
      aviso("Há uma nova versão disponível do " + codigo +
            ". A atualização automática do sistema será executada após 2 dias úteis da Liberação QW. Data "
            "Liberação: " +
            liberacao + "\r\nDiretório: " + DiretorioQW);
      return;
    }
  }
  if (codigo == "VORN") {
    // The client goes first because the server's update ends with the monitor stopping this very
    // process. A client that fails to update is logged and does not hold the server back.
    atualizarCliente();
    getRelogio().sleep(std::chrono::seconds(1));
    // The server's installer is checked here, before its record is marked:
    // a file that no longer matches its download installs nothing.
    const fs::path instalador = local(getCaminhoInstalador("VORN"));
    if (instalador.empty() || !TCentralVersoes::instaladorConfere(instalador, persistencia()->getHash("VORN"))) {
      erro("Não foi possível atualizar o VORN.");
      return;
    }
    // Marked before the monitor is started: once it runs, this server may be stopped before it
    // could write the record.
    marcarVersaoAtualizada("VORN");
    atualizarDireruzi();
    return;
  }
  if (codigo == "MIQW") {
    if (atualizarMIQW()) marcarVersaoAtualizada("MIQW");
    return;
  }
  // A program in use is left alone in this run, but the lock rule still applies, so one kept open
  // for days ends up blocked.
  if (sistemaEmExecucao(codigo)) {
    aviso("Não foi possível atualizar o " + codigo + ". O mesmo se encontra em execução. Diretório " + DiretorioQW);
    aplicarRegraBloqueio(codigo);
    return;
  }
  // A conversion is left to an authorised user for a limited time. Were DiasBloquearAcesso 5, a
  // count of 4 returns here, 5 goes on to install, and 6 locks the program first and then
  // installs, with success removing the lock again.
  if (possuiConversao(codigo)) {
    TemConversao = true;
    aviso("Atualização do " + codigo + " possui conversão, a mesma deve ser executada por um usuário autorizado. " +
          "Diretório: " + DiretorioQW);
    aplicarRegraBloqueio(codigo);
    if (getDiasUteisLiberacao(codigo) < DiasBloquearAcesso) return;
  }
  const std::string instalador = getCaminhoInstalador(codigo);
  std::error_code ec;
  const fs::path arquivo = local(instalador);
  // A missing installer is reported without applying the lock rule, unlike a failed installation
  // below.
  if (arquivo.empty() || !fs::is_regular_file(arquivo, ec)) {
    erro("Instalador não foi encontrado. Arquivo: " + instalador + " - Diretório: " + DiretorioQW);
    return;
  }
  try {
    if (!executarInstalador(codigo)) {
      erro("Não foi possível atualizar o " + codigo + ". Diretório: " + DiretorioQW);
      aplicarRegraBloqueio(codigo);
      return;
    }
    // The lock goes before the record is written, so an error while marking cannot leave an
    // updated program blocked. SistemaAtualizado is set last and stays false if either step
    // throws.
    liberarAcessoSistema(codigo);
    marcarVersaoAtualizada(codigo);
    aviso(codigo + " atualizado com sucesso. Diretório: " + DiretorioQW);
    SistemaAtualizado = true;
  } catch (const std::exception&) {
    erro("Aconteceu um erro ao tentar atualizar o " + codigo + ". Diretório: " + DiretorioQW);
  }
}

// The comparison is strict: a count equal to DiasBloquearAcesso does not lock yet, one more does.
void TTarefaAtualizacaoController::aplicarRegraBloqueio(const std::string& codigo) {
  if (getDiasUteisLiberacao(codigo) <= DiasBloquearAcesso) return;
  bloquearAcessoSistema(codigo);
  erro("Acesso ao " + codigo + " foi bloqueado, até que o mesmo seja atualizado. Diretório: " + DiretorioQW);
}

// Adds a row to the table in this root's system folder, with Atualizado at "0" until
// marcarVersaoAtualizada turns it to "1".
void TTarefaAtualizacaoController::registrarVersaoBaixada(const TSistemaDownload& sistema) {
  TabelaAtualizacoes tabela(local(getPastaSistema(sistema.getSigla())));
  QWDataSource& ds = tabela.ds;
  ds.Last();
  ds.Insert();
  ds.SV("Versao", QWVariant(sistema.getVersao()));
  ds.SV("Revisao", QWVariant(std::to_string(sistema.getRevisao())));
  std::string data = sistema.getDataLiberacaoQW();
  data.erase(std::remove(data.begin(), data.end(), '-'), data.end());
  // The default of 0 is not reached from atualizarSistema, which has already refused a date that
  // is not a whole number.
  ds.SV("DataLiberacaoQW", QWVariant(DataStr(plat::strToIntDef(data, 0))));
  ds.SV("TemConversao", QWVariant(std::to_string(sistema.getTemConversao())));
  ds.SV("Atualizado", QWVariant(std::string("0")));
  ds.SV("NaoAtualizar", QWVariant(std::string("0")));
  ds.Post();
}

void TTarefaAtualizacaoController::marcarVersaoAtualizada(const std::string& sigla) {
  TabelaAtualizacoes tabela(local(getPastaSistema(sigla)));
  QWDataSource& ds = tabela.ds;
  ds.Last();
  // The row is looked up by the version in the download records. If this root's table has no such
  // row, nothing is marked and no error is raised.
  if (!ds.BuscaKeyBD("Versao", getVersaoBaixada(sigla), true, true)) return;
  ds.Edit();
  ds.SV("DataAtualizacao", QWVariant(DataStr(hojeNumerico(getRelogio()))));
  ds.SV("Atualizado", QWVariant(std::string("1")));
  ds.SV("NaoAtualizar", QWVariant(std::string("0")));
  ds.Post();
}

// Counts from the date kept with the stored download, not from the one in the site's current list.
int TTarefaAtualizacaoController::getDiasUteisLiberacao(const std::string& sigla) {
  const plat::DateTimeParts p = plat::decode(getDataLiberacao(sigla));
  return contarDiasUteis(p.year * 10000 + p.month * 100 + p.day);
}

// The count is never below 1, and grows by one for each step needed to bring d up to today.
int TTarefaAtualizacaoController::contarDiasUteis(int data) {
  const int hoje = hojeNumerico(getRelogio());
  const int limite = CalculaDatas(data, hoje, 9);
  int d = DataUtil(CalculaDatas(data, 1, 5));
  int contagem = 1;
  // The second condition bounds the loop should d fail to reach today: with limite at 4 there are
  // at most 5 steps, and the count ends at 6 or less.
  for (int passos = 0; hoje > d && passos < limite + 1; ++passos) {
    d = DataUtil(CalculaDatas(d, 1, 5));
    ++contagem;
  }
  return contagem;
}

// A negative PID means not found. The name alone is passed, with no folder, so a copy started from
// another root holds the update back too.
bool TTarefaAtualizacaoController::sistemaEmExecucao(const std::string& sigla) {
  return retornarPIDdoProcesso(plat::utf8::upper(sigla) + ".EXE") >= 0;
}

// The lock belongs to one root and one program: "C:\QWSFTW\" and "abcd" give
// "C:\QWSFTW\DADOSGERAIS\QWBSSAABCD.QD".
std::string TTarefaAtualizacaoController::arquivoBloqueio(const std::string& sigla) const {
  return DiretorioQW + "DADOSGERAIS\\QWBSSA" + plat::utf8::upper(sigla) + ".QD";
}

void TTarefaAtualizacaoController::bloquearAcessoSistema(const std::string& sigla) {
  const fs::path arquivo = local(arquivoBloqueio(sigla));
  if (arquivo.empty()) return;
  std::error_code ec;
  fs::create_directories(arquivo.parent_path(), ec);
  // The file's presence is the lock, so nothing is written to it. Append mode creates it when
  // missing and leaves an existing one as it is.
  std::ofstream(arquivo, std::ios::binary | std::ios::app).close();
}

// Removing a lock that does not exist is no error, so this can follow any successful installation.
void TTarefaAtualizacaoController::liberarAcessoSistema(const std::string& sigla) {
  const fs::path arquivo = local(arquivoBloqueio(sigla));
  std::error_code ec;
  if (!arquivo.empty()) fs::remove(arquivo, ec);
}

bool TTarefaAtualizacaoController::executarInstalador(const std::string& sigla) {
  const std::string codigo = plat::utf8::upper(sigla);
  const std::string processo = "INSTALAR" + codigo + ".EXE";
  try {
    // An installer of this program that is already running is waited for instead of being started
    // a second time.
    if (retornarPIDdoProcesso(processo) < 0) {
      const std::string instalador = getCaminhoInstalador(codigo);
      const fs::path arquivo = local(instalador);
      // Only the file that was received and recorded may run.
      if (arquivo.empty() || !TCentralVersoes::instaladorConfere(arquivo, persistencia()->getHash(codigo)))
        return false;
      chamarInstalador(instalador);
    }
    return aguardarInstalador(codigo, 1200);
  } catch (const std::exception&) {
    // A failure to start or watch the installer is no installation.
    erro("Aconteceu um erro ao tentar atualizar o " + codigo + ". Diretório: " + DiretorioQW);
    return false;
  }
}

void TTarefaAtualizacaoController::chamarInstalador(const std::string& instalador) {
  plat::SpawnOptions opcoes;
  opcoes.output = plat::ChildOutput::Discard;
  // The installer is told the drive or share, not the whole root. It is detached because
  // aguardarInstalador does the watching, and the pause below gives the process a moment to
  // appear.
  plat::ProgramLauncher::startWindowsProgram(local(instalador), {"ATUALIZAR", unidadeDaRaiz(DiretorioQW)}, opcoes)
      .detach();
  getRelogio().sleep(std::chrono::seconds(1));
}

void TTarefaAtualizacaoController::encerrarAplicativosDireruzi() {
  // Our companions are the ones beside this server: another installation,
  // or a test run, on the same account keeps its own.
  const fs::path pasta = fPastaPrograma.empty() ? getPastaProgramaServidor() : fPastaPrograma;
  for (const char* nome : {"WebServiceVorn", "VornMonitor", "ExtratorTextoPdf", "ServicoSat"}) {
    for (pid_t pid : plat::findProcessesByName(nome)) {
      std::error_code ec;
      const std::string exe = plat::processExecutable(pid);
      // A process whose executable cannot be determined is spared. fs::equivalent compares the
      // folders themselves, so a symbolic link or another spelling still matches, and an error
      // counts as no match.
      if (!exe.empty() && fs::equivalent(fs::path(exe).parent_path(), pasta, ec)) matarProcesso(static_cast<int>(pid));
    }
  }
  // The e-CAC helper is installed elsewhere: only its name tells it.
  if (!fConfiguracao.programaEcac.empty()) matarProcessosPorNome(fConfiguracao.programaEcac);
}

// Returns as soon as the monitor has been started, without learning how the update ends. The
// companions are closed beforehand so that none keeps running from the folder about to be updated.
void TTarefaAtualizacaoController::atualizarDireruzi() {
  debug("Iniciado processo de atualização do VORN.");
  encerrarAplicativosDireruzi();
  const fs::path pasta = fPastaPrograma.empty() ? getPastaProgramaServidor() : fPastaPrograma;
  plat::SpawnOptions opcoes;
  opcoes.argv = {(pasta / "VornMonitor").string(), "ATUALIZAR"};
  opcoes.workingDirectory = pasta;
  opcoes.output = plat::ChildOutput::Discard;
  // The monitor stops this server, installs it and starts it again: it must
  // outlive it.
  opcoes.newSession = true;
  // A monitor that cannot be started is logged, and this server simply goes on running.
  try {
    plat::ProgramLauncher::start(opcoes).detach();
  } catch (const std::exception& e) {
    erro(std::string("Não foi possível iniciar o VornMonitor: ") + e.what());
  }
  debug("Finalizado processo de atualização do VORN.");
}

// Clients are closed before the installer is even checked. The outcome is reported through the log
// alone, so the caller cannot tell success from failure.
void TTarefaAtualizacaoController::atualizarCliente() {
  encerrarClientes();
  debug("Iniciado processo de atualização do VORN Cliente");
  const fs::path instalador = local(getCaminhoInstalador("VNCLIENTE"));
  bool atualizado = false;
  // The client's installer has its own record under VNCLIENTE, separate from the server's, and is
  // started only if it agrees with that digest.
  if (!instalador.empty() && TCentralVersoes::instaladorConfere(instalador, persistencia()->getHash("VNCLIENTE"))) {
    try {
      plat::SpawnOptions opcoes;
      opcoes.output = plat::ChildOutput::Discard;
      plat::ProgramLauncher::startWindowsProgram(instalador, {"/SILENT"}, opcoes).detach();
      // The new process gets a few seconds to show up before the wait for it begins.
      aguardarSegundos(3);
      atualizado = aguardarProcessoAtualizacao("VORN");
    } catch (const std::exception& e) {
      debug(std::string("TTarefaAtualizacaoController::atualizarCliente:") + e.what());
    }
  }
  if (!atualizado) erro("Não foi possível atualizar o VORN.");
  debug("Finalizado processo de atualização do VORN Cliente.");
}
