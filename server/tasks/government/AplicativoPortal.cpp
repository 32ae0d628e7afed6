/*
 * Launches auxiliary Windows programs for the tasks and follows them through files. A profile
 * joins the executable name from conf.ini with the folders, the test marker and the choice to
 * wait; executarAplicativoPortal takes it, prompts if the marker exists, starts the program
 * detached and, if asked, polls the work folder. There Controle.txt stands for a helper still at
 * work and Erro.txt carries its message to the task log. No process handle is kept, so a helper is
 * later stopped by name.
 */
#include "server/tasks/government/AplicativoPortal.h"

#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/persistence/TDMMensagens.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSecao = "APLICACOES_AUXILIARES";
constexpr int kPausaLancamentoMs = 2000;
constexpr int kPollsInicio = 20;  // the helper's time to create Controle.txt
// Polls are a second apart, so this allows about five minutes plus the time spent on file
// look-ups.
constexpr int kPollsLimite = 300;

// Opens conf.ini on each call; padrao is what a missing key yields.
std::string configuracao(const char* chave, const char* padrao = "") {
  return plat::IniFile(getPastaProgramaServidor() / "conf.ini").readString(kSecao, chave, padrao);
}

// The executable name is read when the profile is built, so a later change to conf.ini needs a new
// profile. The key is kept beside it for the warning about an empty setting.
PerfilAplicativoPortal perfil(const char* chave, fs::path pastaAplicativo, fs::path pastaTrabalho, std::string marcador,
                              std::string prompt, bool aguardar) {
  PerfilAplicativoPortal p;
  p.chaveExecutavel = chave;
  p.executavel = configuracao(chave);
  p.pastaAplicativo = std::move(pastaAplicativo);
  p.pastaTrabalho = std::move(pastaTrabalho);
  p.marcadorTeste = std::move(marcador);
  p.textoPrompt = std::move(prompt);
  p.aguardarControle = aguardar;
  return p;
}

// The error_code overload turns a file system error into false instead of an exception, which
// would otherwise break the polling loop.
bool arquivoRegular(const fs::path& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::is_regular_file(arquivo, ec);
}

// A file the helper writes, found whatever the letter case it chose.
fs::path arquivoDoAplicativo(const fs::path& pasta, const char* nome) {
  return plat::resolveFileName((pasta / nome).string());
}

// Sleeps on the task's clock, not directly on the thread, so whoever supplies that clock controls
// the waits.
void pausa(TTarefaControllerDireruzi& tarefa, int milissegundos) {
  tarefa.getRelogio().sleep(std::chrono::milliseconds(milissegundos));
}

}  // namespace

// Of the three profiles, this one alone waits for the control file, and its program folder is
// separate from the work folder supplied by the caller.
PerfilAplicativoPortal perfilEConsignado(TTarefaControllerDireruzi& tarefa, const fs::path& pastaTrabalho) {
  return perfil("DownloaderEconsignado", caminhoLocalDesktop(tarefa.getPastaSistemas() + "DPQW\\SISTEMA\\"),
                pastaTrabalho, "eConsignado.QD", "Testando eConsignado, continuar processo download? \r\n", true);
}

// Program and work folder are the same here. Without the wait, executarAplicativoPortal returns
// right after its second pause, so the task must check for results itself.
PerfilAplicativoPortal perfilGuiasFGTS() {
  return perfil("DownloaderFgts", getPastaProgramaServidor(), getPastaProgramaServidor(), "TESTANDO_FGTS.QD",
                "Testando FGTS, continuar processo download? \r\n", false);
}

PerfilAplicativoPortal perfilXmlsESocial() {
  return perfil("DownloaderXmlsEsocial", getPastaProgramaServidor(), getPastaProgramaServidor(),
                "TESTANDO_DOWNLOADESOCIAL.QD", "Testando Download Xmls Esocial, continuar processo download? \r\n",
                false);
}

void avisarAplicativoNaoConfigurado(const std::string& chave) {
  DMMensagens->inserirLogAviso("Aplicativo auxiliar não configurado: a chave " + chave + " da seção [" + kSecao +
                               "] do conf.ini está vazia; nada foi iniciado.");
}

// An unset executable name or unmapped folder counts as absent, with no warning logged.
bool aplicativoPortalExiste(const PerfilAplicativoPortal& perfil) {
  if (perfil.executavel.empty() || perfil.pastaAplicativo.empty()) return false;
  return arquivoRegular(arquivoDoAplicativo(perfil.pastaAplicativo, perfil.executavel.c_str()));
}

std::string argumentoPastaTrabalho(const fs::path& pastaTrabalho) {
  std::string pasta = plat::PathMapper::global().toWindows(pastaTrabalho);
  while (!pasta.empty() && pasta.back() == '\\') pasta.pop_back();
  return pasta + "\\";
}

void executarAplicativoPortal(TTarefaControllerDireruzi& tarefa, const PerfilAplicativoPortal& perfil) {
  if (perfil.executavel.empty()) {
    avisarAplicativoNaoConfigurado(perfil.chaveExecutavel);
    return;
  }
  const std::string argumento = argumentoPastaTrabalho(perfil.pastaTrabalho);
  if (marcadorTestePresente(perfil.marcadorTeste)) {
    plat::ui::MessageRequest pedido;
    pedido.title = tarefa.getDescricao();
    pedido.text = perfil.textoPrompt + argumento;
    pedido.icon = plat::ui::Icon::Question;
    pedido.buttons = plat::ui::Yes | plat::ui::No;
    pedido.defaultButton = plat::ui::Yes;
    // Only a pause for whoever is testing: the answer changes nothing.
    plat::ui::showMessage(pedido);
  }
  pausa(tarefa, kPausaLancamentoMs);
  try {
    plat::SpawnOptions opcoes;
    opcoes.workingDirectory = perfil.pastaAplicativo;
    opcoes.output = plat::ChildOutput::Discard;
    const fs::path programa = arquivoDoAplicativo(perfil.pastaAplicativo, perfil.executavel.c_str());
    // Detaching gives up the process handle, so neither the exit code nor the end of the program
    // can be seen from here.
    plat::ProgramLauncher::startWindowsProgram(programa, {argumento}, opcoes).detach();
  } catch (const plat::SpawnError&) {
    // Not noticed here: the wait (or the task's own checks) tells.
  }
  // This pause and the wait also run after a failed start. The wait's result is dropped; the
  // caller learns of a helper error through the log.
  pausa(tarefa, kPausaLancamentoMs);
  if (perfil.aguardarControle) aguardarAplicativoPortal(tarefa, perfil.pastaTrabalho);
}

// Returns true once Controle.txt is absent after the starting period and there is no Erro.txt; an
// error file or the poll limit gives false.
bool aguardarAplicativoPortal(TTarefaControllerDireruzi& tarefa, const fs::path& pastaTrabalho) {
  // The error file is looked at also when the control file has gone: the
  // helper's error would otherwise be lost with the work folder, which the
  // e-Consignado task deletes right after.
  auto erroRelatado = [&] {
    const fs::path erro = arquivoDoAplicativo(pastaTrabalho, "Erro.txt");
    if (!arquivoRegular(erro)) return false;
    // Reading is capped in size, and an unreadable file still counts as an error, logged with
    // empty text. The bytes are taken as Windows-1252 and converted to UTF-8 for the log.
    const auto bytes = plat::readFileBytes(erro, plat::kMaxProfileBytes);
    tarefa.inserirLog("ERRO: " + plat::cp1252::toUtf8(bytes.value_or("")), 10001);
    return true;
  };
  for (int polls = 1;; ++polls) {
    pausa(tarefa, 1000);
    // Up to poll 20 a missing control file may just not have been created yet. From poll 21 it
    // means the helper has finished, so even a quick helper is noticed only after about 21
    // seconds.
    if (!arquivoRegular(arquivoDoAplicativo(pastaTrabalho, "Controle.txt")) && polls > kPollsInicio)
      return !erroRelatado();
    if (erroRelatado()) return false;
    // Reached with the control file still there: poll 301 gives up without logging and leaves the
    // helper running.
    if (polls > kPollsLimite) return false;
  }
}

// The test marker folder is in Windows form; without a drive for it there
// are no markers.
bool marcadorTestePresente(const std::string& nome) {
  const fs::path pasta = caminhoLocalDesktop(configuracao("PastaMarcadoresTeste", "C:\\temp\\"));
  // With an empty folder the joined path would be relative and could match a file in the current
  // directory.
  if (pasta.empty() || nome.empty()) return false;
  return arquivoRegular(arquivoDoAplicativo(pasta, nome.c_str()));
}

void matarAplicativoPortal(TTarefaControllerDireruzi& tarefa, std::string_view executavel) {
  // An unset executable name stops here, before any matching of processes by name.
  if (executavel.empty()) return;
  try {
    tarefa.matarProcessosPorNome(executavel);
  } catch (...) {
    // Stopping a helper never ends the task.
  }
}
