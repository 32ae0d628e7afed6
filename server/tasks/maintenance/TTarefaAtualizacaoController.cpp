/*
 * Finds each system's folder and installer, keeps the NaoAtualizar flag in the updates table, and
 * starts, waits for or kills installer processes. The constructor loads the configuration and the
 * program folder that the later steps draw on. Updating MIQW ties the pieces together in a fixed
 * order: stop the service, compare the installer with its recorded hash, start it detached, then
 * follow it by process name until it is gone. Several methods turn an exception into a log entry
 * and a false or empty result, so callers have to look at what they get back.
 */
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

#include <chrono>
#include <exception>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "server/core/TCentralVersoes.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/TLicencaMetodos.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/persistence/TPersisteConfiguracao.h"
#include "server/tasks/maintenance/TDMAtualizacoes.h"

namespace fs = std::filesystem;

// Both initialisers call getPastaProgramaServidor themselves, so neither depends on the other
// member being set first.
TTarefaAtualizacaoController::TTarefaAtualizacaoController()
    : fConfiguracao(ConfiguracaoAtualizacao::ler(getPastaProgramaServidor())),
      fPastaPrograma(getPastaProgramaServidor()) {
  testarAtuInterno = lerTestarAtuInterno(fPastaPrograma);
  // For the rest of the process: a later controller without the flag does
  // not switch back.
  if (testarAtuInterno) setEnderecoSiteAtualizacao(fConfiguracao.enderecoSiteTeste);
}

TTarefaAtualizacaoController::~TTarefaAtualizacaoController() = default;

void TTarefaAtualizacaoController::erro(const std::string& mensagem) { postarErro(mensagem); }

void TTarefaAtualizacaoController::aviso(const std::string& mensagem) { DMMensagens->inserirLogAviso(mensagem); }

void TTarefaAtualizacaoController::debug(const std::string& mensagem) { DMMensagens->inserirLogDebug(mensagem); }

fs::path TTarefaAtualizacaoController::local(const std::string& caminho) {
  // A leading slash marks a path that is already local and only needs its name resolved. Anything
  // else, the empty string included, is taken as a Windows path and mapped; the result can be
  // empty, which atualizarMIQW checks before it runs anything.
  if (!caminho.empty() && caminho.front() == '/') return plat::resolveFileName(caminho);
  return caminhoLocalDesktop(caminho);
}

// Each call builds a new object, so no state carries over from one use to the next.
std::unique_ptr<TPersisteAtualizacao> TTarefaAtualizacaoController::persistencia() {
  auto p = std::make_unique<TPersisteAtualizacao>();
  p->setPastaPrograma(fPastaPrograma);
  return p;
}

// ---- folders and installer names

std::string TTarefaAtualizacaoController::getPastaSistema(const std::string& sigla) {
  // Exact codes here: "vorn" in lower case is an ordinary system.
  if (sigla == "VORN") return DiretorioQW + sigla + "\\DIRERUZI\\";
  if (sigla == "MIQW") return DiretorioQW + sigla + "\\";
  // "ABCD" gives DiretorioQW + "ABCD\SISTEMA\", while MIQW has no SISTEMA level.
  return DiretorioQW + sigla + "\\SISTEMA\\";
}

std::string TTarefaAtualizacaoController::getPastaSistemasConfigurada() {
  return TTarefaController().getPastaSistemas();
}

// Both folders are named even when they cannot be created: an empty name
// would send the installer to the working folder. The download that
// follows then fails with its own message.
std::string TTarefaAtualizacaoController::getCaminhaAtualizacoesVORN() {
  // Declared outside the try so that a name already obtained survives a throw from criarPasta. If
  // the lookup itself throws, the result is empty.
  std::string pasta;
  try {
    pasta = persistencia()->getPastaInstaladoresProduto(false);
    TPersisteAtualizacao::criarPasta(pasta);
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::getCaminhaAtualizacoesVORN - ") + e.what());
  }
  return pasta;
}

std::string TTarefaAtualizacaoController::recuperarCaminhoAtualizacoes() {
  std::string pasta;
  try {
    pasta = persistencia()->getPastaAtualizacoes(false);
    TPersisteAtualizacao::criarPasta(pasta);
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::recuperarCaminhoAtualizacoes - ") + e.what());
  }
  return pasta;
}

std::string TTarefaAtualizacaoController::getPastaAtualizacoesPorSistema(const std::string& sigla) {
  const std::string codigo = plat::utf8::upper(sigla);
  if (codigo == "VORN" || codigo == "VNCLIENTE") return getCaminhaAtualizacoesVORN();
  return recuperarCaminhoAtualizacoes();
}

std::string TTarefaAtualizacaoController::getArquivoInstalador(const std::string& sigla) {
  // The same names the stored row points at, from the one rule of
  // TPersisteAtualizacao.
  const std::string codigo = plat::utf8::upper(sigla);
  // The file name is appended directly, so the folder must come back with its trailing separator.
  const std::string pasta = getPastaAtualizacoesPorSistema(codigo);
  // The two names are easy to swap: VORN has the Direruzi installer, and InstalarVORN.exe belongs
  // to VNCLIENTE. For other codes, "miqw" gives "InstalarMIQW.exe".
  if (codigo == "VORN") return pasta + "InstalarDireruziVORN.exe";
  if (codigo == "VNCLIENTE") return pasta + "InstalarVORN.exe";
  return pasta + "Instalar" + codigo + ".exe";
}

// ---- settings

bool TTarefaAtualizacaoController::lerTestarAtuInterno(const fs::path& pastaPrograma) {
  // A conf.ini that raises an exception counts as the flag being off, so construction goes on
  // without changing the update address.
  try {
    return plat::IniFile(pastaPrograma / "conf.ini", plat::IniFile::Mode::InMemory)
        .readBool("VORN", "testarAtuInterno", false);
  } catch (const std::exception&) {
    return false;
  }
}

bool TTarefaAtualizacaoController::getAtualizarSistemas() { return TPersisteConfiguracao().getAtualizarSistemas(); }

// ---- the table of downloaded updates

bool TTarefaAtualizacaoController::getNaoAtualizar(const std::string& sigla) {
  // dm is declared before ds so that ds is destroyed first, even on an exception, while the module
  // it was opened with still exists. Unlike setNaoAtualizar, this method lets exceptions reach the
  // caller.
  TDMAtualizacoes dm;
  QWDataSource ds("DSAtualizacoes", "TTarefaAtualizacaoController");
  abrirAtualizacoes(ds, dm, local(getPastaSistema(sigla)), true);
  ds.Last();
  // The last row decides, and only the exact text "1" counts as set.
  const bool valor = ds.GV("NaoAtualizar").texto() == "1";
  ds.Close();
  return valor;
}

void TTarefaAtualizacaoController::setNaoAtualizar(const std::string& sigla, bool valor) {
  try {
    TDMAtualizacoes dm;
    QWDataSource ds("DSAtualizacoes", "TTarefaAtualizacaoController");
    abrirAtualizacoes(ds, dm, local(getPastaSistema(sigla)), false);
    ds.Last();
    // With no row there is nothing to edit: the value is dropped and nothing is logged.
    if (ds.getQuantidadeRegistros() == 0) {
      ds.Close();
      return;
    }
    ds.Edit();
    ds.SV("NaoAtualizar", QWVariant(valor));
    ds.Post();
    ds.Close();
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::setNaoAtualizar:") + e.what());
  }
}

// ---- processes

void TTarefaAtualizacaoController::executarComando(const std::vector<std::string>& comando) {
  if (comando.empty()) return;
  plat::SpawnOptions opcoes;
  opcoes.argv = comando;
  opcoes.output = plat::ChildOutput::Discard;
  // A command still running after 11 seconds is detached, so the caller may go on before it has
  // finished.
  auto processo = plat::ProgramLauncher::start(opcoes);
  // Its outcome is not checked; it only gets the time it had before.
  if (!processo.wait(std::chrono::seconds(11))) processo.detach();
}

void TTarefaAtualizacaoController::limparCacheDns() {
  debug("Executar comando limpar DNS.");
  try {
    executarComando(fConfiguracao.comandoLimparDns);
  } catch (const std::exception& e) {
    aviso(std::string("Comando de limpar DNS não executado: ") + e.what());
  }
}

void TTarefaAtualizacaoController::tratarFalhaConexao(const std::string& mensagem) {
  erro("Erro: " + mensagem);
  // The match is case sensitive: "Connection timed out" also clears the DNS cache, while "Timeout"
  // is only logged.
  if (mensagem.find("timed out") != std::string::npos) limparCacheDns();
}

void TTarefaAtualizacaoController::encerrarClientes() { matarProcessosPorNome("VORN.EXE"); }

void TTarefaAtualizacaoController::encerrarInstalador(const std::string& sigla) {
  const std::string codigo = plat::utf8::upper(sigla);
  // The installer can show up under two process names, so both are ended: "miqw" gives
  // INSTALARMIQW.EXE and INSTALARMIQW.TMP.
  matarProcessosPorNome("INSTALAR" + codigo + ".EXE");
  matarProcessosPorNome("INSTALAR" + codigo + ".TMP");
}

bool TTarefaAtualizacaoController::aguardarInstalador(const std::string& sigla, int rodadas) {
  const std::string nome = "INSTALAR" + sigla + ".EXE";
  for (int rodada = 0; rodada < rodadas; ++rodada) {
    getRelogio().sleep(std::chrono::milliseconds(100));
    // A negative PID means no process has that name. True therefore says that the installer is
    // gone, not that it succeeded.
    if (retornarPIDdoProcesso(nome) < 0) return true;
  }
  erro("Erro de comunicação com o Instalador. Esgotado o tempo limite de processamento.");
  encerrarInstalador(sigla);
  return false;
}

bool TTarefaAtualizacaoController::aguardarProcessoAtualizacao(const std::string& sigla) {
  try {
    // 200 rounds of 100 ms give the installer about 20 seconds before it is killed.
    return aguardarInstalador(sigla, 200);
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::aguardarProcessoAtualizacao:") + e.what());
    return false;
  }
}

bool TTarefaAtualizacaoController::atualizarMIQW() {
  try {
    debug("Iniciado processo de atualização do MIQW");
    if (!fConfiguracao.comandoPararServicoMIQW.empty()) {
      std::string texto;
      // The joined text is only for the log; the command runs from the separate words.
      for (const auto& palavra : fConfiguracao.comandoPararServicoMIQW) texto += (texto.empty() ? "" : " ") + palavra;
      aviso("Parando o serviço do MIQW: " + texto);
      executarComando(fConfiguracao.comandoPararServicoMIQW);
    }
    const std::string instalador = getCaminhoInstalador("MIQW");
    const fs::path arquivo = local(instalador);
    // Only the file that was received and recorded may run.
    if (arquivo.empty() || !TCentralVersoes::instaladorConfere(arquivo, persistencia()->getHash("MIQW"))) {
      erro("Não foi possível atualizar o MIQW.");
      return false;
    }
    plat::SpawnOptions opcoes;
    opcoes.output = plat::ChildOutput::Discard;
    // Detached at once, because from here on the installer is followed by its process name and not
    // through this handle.
    plat::ProgramLauncher::startWindowsProgram(arquivo, {"/SILENT"}, opcoes).detach();
    // Gives the installer time to appear in the process list. Without this pause the first lookup,
    // 100 ms later, could find nothing and report the update as finished.
    aguardarSegundos(8);
    if (aguardarProcessoAtualizacao("MIQW")) {
      debug("Finalizado processo de atualização do MIQW.");
      // Set only after the wait succeeds; a failed run leaves the earlier value as it was.
      SistemaAtualizado = true;
      return true;
    }
    erro("Não foi possível atualizar o MIQW.");
    return false;
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::atualizarMIQW:") + e.what());
    return false;
  }
}

// ---- the client's version

std::string TTarefaAtualizacaoController::getVersaoCliente() {
  try {
    TOpcoesMetodosServidor opcoes;
    opcoes.pastaPrograma = fPastaPrograma;
    const auto arquivo = TLicencaMetodos::arquivoVersaoCliente(opcoes);
    if (!arquivo) return {};
    const auto bytes = plat::readFileBytes(*arquivo);
    // A missing or unreadable file, or one under the 4 bytes of the number, gives an empty
    // version.
    if (!bytes || bytes->size() < 4) return {};
    const std::string numero = std::to_string(plat::readLE<int32_t>(bytes->data()));
    // The point goes after the first digit: bytes BB 1F 00 00 read as 8123 and give "8.123".
    return numero.substr(0, 1) + "." + numero.substr(1);
  } catch (const std::exception&) {
    return {};
  }
}
