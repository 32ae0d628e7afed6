/*
 * Watches the server in pastaExe and starts it again when it hangs, or once a day after 06:30. The
 * loop in processarMonitoramento moves the server's beat file aside about every 30 seconds, reads
 * it and compares its time with fRelogio; a second file carries the beat of the user interface. A
 * failed check leaves its reason in motivo, and reiniciarDireruzi kills the server, writes the
 * reason to a file and launches it. The loop ends after one restart. With the argument ATUALIZAR
 * it instead kills the server, runs the installer if its SHA-1 matches and starts the server
 * again.
 */
#include "tools/monitor/TfrmReinicioPrincipal.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/paths/RenameNoReplace.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ProgramLauncher.h"
#include "server/model/InicioDireruziVorn.h"
#include "server/model/SHA1.h"

namespace {

constexpr int kLimiteFalhas = 10;
constexpr int64_t kDezMinutosMs = 10 * 60 * 1000;

// The lines of a text file of the server (Windows-1252, CR LF); a last line
// break adds no empty line. Throws when the file can't be read.
std::vector<std::string> lerLinhas(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw plat::Exception("Não foi possível abrir o arquivo '" + arquivo.string() + "'.");
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string texto = plat::cp1252::toUtf8(bytes.str());
  std::vector<std::string> linhas;
  if (texto.empty()) return linhas;
  if (texto.back() == '\n') texto.pop_back();
  for (auto& linha : plat::split(texto, '\n')) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(std::move(linha));
  }
  return linhas;
}

void escreverLinhas(const std::filesystem::path& arquivo, const std::vector<std::string>& linhas) {
  std::string texto;
  for (const auto& l : linhas) texto += plat::cp1252::fromUtf8(l) + "\r\n";
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  out << texto;
  // Closing flushes the buffer, so a full disk shows in the stream state tested next.
  out.close();
  if (!out) throw plat::Exception("Não foi possível gravar o arquivo '" + arquivo.string() + "'.");
}

// A number of days as the server writes it (decimal comma; a point is taken too).
double lerNumero(const std::string& texto) {
  std::string t = plat::trim(texto);
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  double valor = 0;
  // from_chars ignores the locale and stops at the first character it can't use, so the whole text
  // must have been consumed: `45000,5` gives 45000.5, `12x` is refused.
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size()) {
    throw plat::Exception("'" + texto + "' não é um valor numérico válido.");
  }
  return valor;
}

bool mesmaPasta(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // equivalent compares the folders themselves, so two spellings of one folder, or a symbolic link
  // to it, match. With the error code, a folder that can't be examined gives false instead of an
  // exception.
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

TfrmReinicioPrincipal::TfrmReinicioPrincipal(std::filesystem::path pasta)
    : pastaExe(pasta.empty() ? plat::programFolder() : std::move(pasta)), fRelogio([] { return plat::now(); }) {
  listaAuxiliares = {"WebServiceVorn", "ServicoSat"};
  fInicioServidor = [this]() -> std::optional<plat::TDateTime> {
    // Counted back from this monitor's own clock by how long the server has
    // run on the boot clock: a clock set ahead, before the server started or
    // while it runs, moves the start with it, so a jump of the date alone
    // never makes the daily restart kill a server that has just started.
    const auto idade = plat::processAge(retornarPIDdoDireruzi());
    if (!idade) return std::nullopt;
    // The age is in milliseconds and a TDateTime counts days: 3,600,000 ms is 1/24, an hour back.
    return fRelogio() - static_cast<double>(idade->count()) / 86400000.0;
  };
  carregarCaminhos();
}

void TfrmReinicioPrincipal::carregarCaminhos() {
  executavelDireruzi = pastaExe / "DireruziVorn";
  arquivoIntermediario = pastaExe / "EmExecucao_intermediario.txt";
  arquivoLer = pastaExe / "EmExecucao_ler.txt";
  arquivoUltimaLeitura = pastaExe / "MonitorUltimaLeitura.txt";
}

void TfrmReinicioPrincipal::Timer1Timer(const std::vector<std::string>& argumentos) {
  if (!argumentos.empty() && argumentos[0] == "ATUALIZAR") {
    configurarLogDebug();
    matarDireruzi();
    gerarBatAtualizacao();
    return;
  }
  processarMonitoramento();
}

void TfrmReinicioPrincipal::dormir(int segundos) {
  // fParar is looked at before each slice, so a stop asked for during a long wait takes effect
  // within one fSegundo.
  for (int i = 0; i < segundos && !fParar; ++i) std::this_thread::sleep_for(fSegundo);
}

void TfrmReinicioPrincipal::aguardarSegundos(int quantidade) { dormir(quantidade); }

void TfrmReinicioPrincipal::processarMonitoramento() {
  configurarLogDebug();
  carregarCaminhos();
  if (retornarPIDdoDireruzi() < 0) {
    // Started by hand before the server, the monitor would end without a
    // word: say why, since nothing else will.
    registrarLog("<sem servidor>");
    plat::ui::log(plat::ui::LogLevel::Warning, "VornMonitor: nenhum DireruziVorn em execução em " + pastaExe.string() +
                                                   ": nada a vigiar. O servidor inicia o monitor ao ficar online.");
    return;
  }
  int ciclos = 0;
  for (;;) {
    aguardarSegundos(30);
    if (fParar) return;
    ++ciclos;
    if (fAoIniciarCiclo) fAoIniciarCiclo(ciclos);
    if (fParar) return;
    try {
      std::error_code ec;
      // A server still starting may not have written its first beat: cycles 1 to 9 let a missing
      // file pass, about 31 slices each, so some 279 seconds in all. From cycle 10 on,
      // testarVORNemExecucao judges the absence as a hang.
      if (!std::filesystem::exists(arquivoIntermediario, ec) && ciclos < 10) {
        dormir(1);
        continue;
      }
      if (!testarVORNemExecucao()) {
        registrarLog("<reiniciando havia travado>");
        reiniciarDireruzi(motivo);
        // This monitor ends with the restart; as the warning above says, the server starts a
        // monitor when it goes online.
        return;
      }
      if (reiniciarSeisMeiaDaManha()) {
        registrarLog("<reiniciando reinicio do dia>");
        reiniciarDireruzi("Reinicio diario do VornMonitor (apos 06h30, rotina DTULTREI / primeira passagem).");
        return;
      }
    } catch (const std::exception& e) {
      registrarLog(std::string("processarMonitoramento Erro: ") + e.what());
    }
  }
}

// Tells whether the server is alive; false means restart, with motivo holding the reason to be
// written. The order is: beat file present, beat file moved, beat recent, interface beat recent.
bool TfrmReinicioPrincipal::testarVORNemExecucao() {
  motivo = "VornMonitor: paragem nao classificada (ver debug do Monitor).";
  std::error_code ec;
  if (!std::filesystem::exists(arquivoIntermediario, ec)) {
    motivo = "Ausencia de EmExecucao_intermediario.txt (pulso VN da thread verificadora nao encontrado).";
    registrarLog("testarVORNemExecucao <travou>");
    falhasRenomear = 0;
    return false;
  }
  // A copy left by a monitor ended between its rename and its delete would
  // make every rename fail, and each new server be restarted in turn.
  if (std::filesystem::is_regular_file(arquivoLer, ec)) std::filesystem::remove(arquivoLer, ec);
  bool renomeou = false;
  try {
    // Moving the file away uses up this beat: the next check finds a file only if the server has
    // written it again in the meantime.
    renomeou = plat::renameNoReplace(arquivoIntermediario, arquivoLer);
  } catch (const std::exception&) {
    renomeou = false;
  }
  if (!renomeou) {
    ++falhasRenomear;
    registrarLog("testarVORNemExecucao rename intermediario falhou (consecutivas: " + std::to_string(falhasRenomear) +
                 "/" + std::to_string(kLimiteFalhas) + ")");
    if (falhasRenomear < kLimiteFalhas) return true;
    motivo = "Rename EmExecucao_intermediario -> EmExecucao_ler falhou " + std::to_string(kLimiteFalhas) +
             " vezes seguidas (lock, antivirus ou disco).";
    registrarLog("testarVORNemExecucao rename falhou demasiadas vezes seguidas -> reinicio");
    falhasRenomear = 0;
    return false;
  }
  falhasRenomear = 0;
  try {
    dormir(1);
    const auto listaTrabalho = lerLinhas(arquivoLer);
    escreverLinhas(arquivoUltimaLeitura, listaTrabalho);
    dormir(1);
    // Deleted before the content is judged, so the early returns below leave no copy to block the
    // next rename.
    std::filesystem::remove(arquivoLer, ec);
    if (listaTrabalho.size() < 2) {
      motivo = "Ficheiro de controlo VN incompleto (menos de 2 linhas em EmExecucao_ler).";
      registrarLog("testarVORNemExecucao arquivo controle incompleto");
      return false;
    }
    // The second line holds the beat as a number of days and is the one compared; the first is
    // only logged. In days, 10/1440 is ten minutes, and limitePulso is used here just for the log
    // line.
    ultimoPulso = lerNumero(listaTrabalho[1]);
    limitePulso = ultimoPulso + 10.0 / 1440.0;
    agora = fRelogio();
    registrarLog("DataHora testar 1: " + plat::dateTimeToStr(agora) + " < " + listaTrabalho[0] +
                 " + 00:10:00 | e DataHora testar 2: " + plat::floatToStr(agora) + " < " +
                 plat::floatToStr(limitePulso));
    // Compared in whole milliseconds: the beat's text carries rounding.
    if (plat::toMillis(agora) < plat::toMillis(ultimoPulso) + kDezMinutosMs) {
      // The interface is asked only once the main beat is fresh. A beat of 10:00:00.000 is fresh
      // up to 10:09:59.999 and stopped at 10:10:00.000; one ahead of the clock counts as fresh.
      if (testarPulseUI()) {
        dormir(1);
        registrarLog("testarVORNemExecucao <continua>");
        return true;
      }
      motivo =
          "Pulso UI parado (UIExecucao_intermediario.txt vazio, valor invalido ou marca temporal com mais de 10 min).";
      registrarLog("testarVORNemExecucao <parou pulse UI>");
      return false;
    }
    motivo = "Pulso VN parado: EmExecucao sem atualizar dentro do limite de 10 minutos.";
    registrarLog("testarVORNemExecucao <parou>");
    return false;
  } catch (const std::exception& e) {
    // A copy that can't be read, saved or parsed is judged like a stopped beat, and the server is
    // restarted.
    std::string mensagem = e.what();
    motivo = "Excecao ao ler controlo VN: " +
             (plat::utf8::length(mensagem) > 200 ? plat::utf8::substr(mensagem, 0, 200) + "..." : mensagem);
    registrarLog("testarVORNemExecucao excecao: " + mensagem);
    std::filesystem::remove(arquivoLer, ec);
    return false;
  } catch (...) {
    motivo = "Excecao desconhecida ao ler controlo VN (EmExecucao_ler).";
    registrarLog("testarVORNemExecucao excecao desconhecida");
    std::filesystem::remove(arquivoLer, ec);
    return false;
  }
}

bool TfrmReinicioPrincipal::testarPulseUI() {
  const auto arquivo = pastaExe / "UIExecucao_intermediario.txt";
  std::error_code ec;
  // No file counts as alive: only a file that exists can show a stopped interface. Unlike the main
  // beat it is left in place, so the time written in it decides.
  if (!std::filesystem::exists(arquivo, ec)) return true;
  const auto linhas = lerLinhas(arquivo);
  if (linhas.empty()) {
    registrarLog("testarPulseUI arquivo vazio");
    return false;
  }
  double pulso = 0;
  try {
    pulso = lerNumero(linhas[0]);
  } catch (const plat::Exception&) {
    registrarLog("testarPulseUI valor invalido");
    return false;
  }
  if (plat::toMillis(pulso) + kDezMinutosMs <= plat::toMillis(fRelogio())) {
    registrarLog("testarPulseUI <travou>");
    return false;
  }
  return true;
}

bool TfrmReinicioPrincipal::reiniciarSeisMeiaDaManha() {
  const plat::TDateTime momento = fRelogio();
  const std::string hoje = plat::formatDateTime("ddmmyyyy", momento);
  if (jaReiniciouHoje(hoje)) {
    registrarLog("reiniciarSeisMeiaDaManha 1 <continua>");
    return false;
  }
  const auto partes = plat::decode(momento);
  // Counted in whole minutes: 06:30 is 390 and not above the limit, so the first hit is 06:31.
  if (partes.hour * 60 + partes.minute > 6 * 60 + 30) {
    // Saved before the kill: if the date can't be written, the exception reaches the loop and no
    // restart follows, rather than one at each cycle.
    gravarDataReinicio(hoje);
    // A server started today after 06:30 is already today's fresh start
    // (an administrator just started it, or a restart already happened):
    // killing it would take it away from whoever started it, for nothing.
    int64_t inicio = -1;
    // An unknown start stays at -1, below seisMeia, so the daily restart goes ahead.
    if (fInicioServidor) {
      if (const auto i = fInicioServidor()) inicio = plat::toMillis(*i);
    }
    const int64_t seisMeia = plat::toMillis(plat::dateOf(momento) + plat::encodeTime(6, 30, 0, 0));
    const int64_t amanha = plat::toMillis(plat::dateOf(momento) + 1);
    // Started at 07:10 today, the server is left running; started yesterday at 22:00, it is below
    // seisMeia and restarted. The upper bound rejects a start from tomorrow on.
    if (inicio >= seisMeia && inicio < amanha) {
      registrarLog("reiniciarSeisMeiaDaManha 3 <continua: servidor iniciado hoje apos 06h30>");
      return false;
    }
    return true;
  }
  registrarLog("reiniciarSeisMeiaDaManha 2 <continua>");
  return false;
}

bool TfrmReinicioPrincipal::jaReiniciouHoje(const std::string& hoje) {
  const auto arquivo = pastaExe / "DTULTREI.QD";
  // A missing file keeps `0`, which converts to 0 and lies below any real date: not restarted yet.
  std::string guardado = "0";
  std::error_code ec;
  if (std::filesystem::exists(arquivo, ec)) {
    const auto linhas = lerLinhas(arquivo);
    guardado = linhas.empty() ? std::string() : plat::trim(linhas[0]);
  }
  // A damaged file reads as "not today": the next restart writes it anew.
  const bool valido =
      guardado == "0" || (guardado.size() == 8 &&
                          std::all_of(guardado.begin(), guardado.end(), [](char c) { return c >= '0' && c <= '9'; }));
  if (!valido) {
    registrarLog("jaReiniciouHoje DTULTREI.QD invalido: " + guardado);
    return false;
  }
  // A stored date later than today counts as done too, so a clock set back brings no second
  // restart.
  return converterDataNumero(guardado) >= converterDataNumero(hoje);
}

void TfrmReinicioPrincipal::gravarDataReinicio(const std::string& hoje) {
  escreverLinhas(pastaExe / "DTULTREI.QD", {hoje});
}

int TfrmReinicioPrincipal::converterDataNumero(const std::string& data) {
  if (data.empty()) return 0;
  auto parte = [&](size_t inicio, size_t tamanho) {
    // substr throws when it starts beyond the end; short texts such as `0` must yield empty parts
    // instead.
    return inicio < data.size() ? data.substr(inicio, tamanho) : std::string();
  };
  // ddmmyyyy is turned to yyyymmdd so that the numbers compare in date order: `24122024` becomes
  // 20241224.
  const std::string numero = parte(4, 4) + parte(2, 2) + parte(0, 2);
  int valor = 0;
  const auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
  if (numero.empty() || erro != std::errc() || fim != numero.data() + numero.size()) {
    throw plat::Exception("'" + numero + "' não é um valor inteiro válido.");
  }
  return valor;
}

std::vector<int> TfrmReinicioPrincipal::processosNaPasta(const std::string& nome) const {
  std::vector<int> pids;
  for (pid_t pid : plat::findProcessesByName(nome)) {
    const std::string exe = plat::processExecutable(pid);
    // Only programs run from pastaExe count, so a server of the same name installed elsewhere is
    // neither watched nor killed. A process whose executable can't be read is passed over.
    if (!exe.empty() && mesmaPasta(std::filesystem::path(exe).parent_path(), pastaExe)) pids.push_back(pid);
  }
  return pids;
}

int TfrmReinicioPrincipal::retornarPIDdoDireruzi() {
  try {
    const auto pids = processosNaPasta("DireruziVorn");
    // With several matches the first is taken; -1 means none, and the handler below gives the same
    // for a failed search.
    return pids.empty() ? -1 : pids.front();
  } catch (const std::exception& e) {
    registrarLog(std::string("retornarPIDdoDireruzi Erro: ") + e.what());
    return -1;
  }
}

void TfrmReinicioPrincipal::matarProcesso(int pid) {
  // -1 is the value for no server; given to kill(2) it would address every process the user may
  // signal.
  if (pid < 0) return;
  // SIGKILL can't be caught or ignored, so a hung server goes too, without a chance to finish what
  // it was doing.
  if (!plat::signalProcess(pid, SIGKILL))
    registrarLog("matarProcesso Erro: processo " + std::to_string(pid) + " não encerrado");
}

void TfrmReinicioPrincipal::matarDireruzi() {
  const int pid = retornarPIDdoDireruzi();
  if (pid >= 0) matarProcesso(pid);
}

void TfrmReinicioPrincipal::fecharAplicativosAuxiliares() {
  try {
    for (const auto& nome : listaAuxiliares) {
      for (int pid : processosNaPasta(nome)) matarProcesso(pid);
    }
  } catch (const std::exception& e) {
    registrarLog(std::string("fecharAplicativosAuxiliares Erro: ") + e.what());
  }
}

void TfrmReinicioPrincipal::pararDireruzi() {
  matarDireruzi();
  fecharAplicativosAuxiliares();
  // The server's window has no title to close here: killing it is enough.
}

void TfrmReinicioPrincipal::gravarMotivoReinicio(const std::string& motivoReinicio) {
  // Each write on its own: a failure must never keep the server from starting.
  try {
    escreverLinhas(pastaExe / "DireruziVorn_reaberto.txt", {plat::dateTimeToStr(fRelogio())});
  } catch (const std::exception& e) {
    registrarLog(std::string("gravarMotivoReinicio Erro: ") + e.what());
  }
  std::string texto = plat::trim(motivoReinicio);
  for (char& c : texto) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (plat::utf8::length(texto) > 450) texto = plat::utf8::substr(texto, 0, 450) + "...";
  if (texto.empty()) texto = "Motivo nao especificado pelo VornMonitor.";
  try {
    escreverLinhas(pastaExe / "DireruziVorn_motivo_reinicio.txt", {texto});
  } catch (...) {
    // The reason is a courtesy to the server's log: a restart never waits on it.
  }
}

void TfrmReinicioPrincipal::iniciarServidor() {
  try {
    // The server outlives this monitor, and nobody reads its terminal any more.
    iniciarDireruziVorn(executavelDireruzi);
  } catch (const std::exception& e) {
    registrarLog(std::string("iniciarServidor Erro: ") + e.what());
    // Reported here as well because registrarLog writes nothing unless logging is on.
    plat::ui::log(plat::ui::LogLevel::Error, std::string("VornMonitor: servidor não iniciado: ") + e.what());
  }
}

void TfrmReinicioPrincipal::reiniciarDireruzi(const std::string& motivoReinicio) {
  try {
    pararDireruzi();
  } catch (const std::exception& e) {
    registrarLog(std::string("reiniciarDireruzi Erro: ") + e.what());
  }
  // Written between the kill and the launch, so the new server can find the reason when it starts.
  // A failed stop prevents neither step.
  gravarMotivoReinicio(motivoReinicio);
  dormir(1);
  iniciarServidor();
  dormir(1);
  dormir(1);
}

std::filesystem::path TfrmReinicioPrincipal::caminhoInstalador() const {
  // .../VORN/DIRERUZI/ → .../ATUALIZACOES/, the first such pair of folders.
  std::vector<std::filesystem::path> partes(pastaExe.begin(), pastaExe.end());
  while (!partes.empty() && partes.back().empty()) partes.pop_back();
  std::filesystem::path pasta;
  bool trocou = false;
  for (size_t i = 0; i < partes.size(); ++i) {
    // /srv/VORN/DIRERUZI becomes /srv/ATUALIZACOES: the pair gives way to one folder and ++i skips
    // its second half. trocou leaves later pairs alone; without a pair the installer is looked for
    // in pastaExe itself.
    if (!trocou && i + 1 < partes.size() && plat::sameText(partes[i].string(), "VORN") &&
        plat::sameText(partes[i + 1].string(), "DIRERUZI")) {
      pasta /= "ATUALIZACOES";
      ++i;
      trocou = true;
      continue;
    }
    pasta /= partes[i];
  }
  return plat::resolveFileName((pasta / "InstalarDireruziVorn.exe").string());
}

void TfrmReinicioPrincipal::gerarBatAtualizacao() {
  // Let the killed server go before its files are replaced.
  for (int i = 0; i < 100 && retornarPIDdoDireruzi() >= 0; ++i) {
    const int pid = retornarPIDdoDireruzi();
    // The loop makes up to 100 waits of a tenth of fSegundo, ten seconds when that is one second.
    // A zombie has already ended and only awaits its parent, so more waiting gains nothing.
    if (plat::processState(pid) == plat::ProcessState::Zombie) break;
    std::this_thread::sleep_for(fSegundo / 10);
  }
  const auto instalador = caminhoInstalador();
  const std::string arquivoResumo = instalador.string() + ".sha1";
  std::string registrado;
  std::error_code ec;
  if (std::filesystem::exists(arquivoResumo, ec)) {
    try {
      const auto linhas = lerLinhas(arquivoResumo);
      if (!linhas.empty()) registrado = plat::trim(plat::split(plat::trim(linhas[0]), ' ')[0]);
    } catch (const std::exception&) {
      // An unreadable digest counts as none: the installer is not run below.
    }
  }
  const std::string calculado = calcularSha1Arquivo(instalador.string());
  // A SHA-1 in hexadecimal has 40 digits; another length means no digest was computed. A missing,
  // short or different value leaves the installer unrun.
  if (registrado.empty() || calculado.size() != 40 || !plat::sameText(registrado, calculado)) {
    const std::string aviso = "Atualização não executada: o instalador '" + instalador.string() +
                              "' não confere com o resumo SHA-1 registrado.";
    registrarLog(aviso);
    plat::ui::log(plat::ui::LogLevel::Error, "VornMonitor: " + aviso);
  } else {
    try {
      auto processo = plat::ProgramLauncher::startWindowsProgram(instalador, {"/SILENT"});
      // Waits without a limit, so the server isn't launched while its files are being replaced.
      processo.waitForever();
    } catch (const std::exception& e) {
      registrarLog(std::string("gerarBatAtualizacao Erro: ") + e.what());
      plat::ui::log(plat::ui::LogLevel::Error, std::string("VornMonitor: instalador não executado: ") + e.what());
    }
  }
  // Reached after a refused or failed installer too, since Timer1Timer has killed the server.
  iniciarServidor();
}

void TfrmReinicioPrincipal::configurarLogDebug() {
  const auto pastaDebug = pastaExe / "Debug";
  std::error_code ec;
  // The Debug folder is the switch: without it logAtivo stays as it was. The name is taken once
  // per call, such as Monitor_24122024_063105.txt.
  if (!std::filesystem::is_directory(pastaDebug, ec)) return;
  const auto momento = fRelogio();
  arquivoLog = pastaDebug / ("Monitor_" + plat::formatDateTime("ddmmyyyy", momento) + "_" +
                             plat::formatDateTime("hhnnss", momento) + ".txt");
  logAtivo = true;
}

void TfrmReinicioPrincipal::registrarLog(const std::string& texto) {
  if (!logAtivo) return;
  // Each line costs two slices, so a logging monitor's cycles are longer than a silent one's.
  dormir(1);
  dormir(1);
  try {
    const auto momento = fRelogio();
    std::ofstream out(arquivoLog, std::ios::binary | std::ios::app);
    out << plat::cp1252::fromUtf8(plat::formatDateTime("dd/mm/yyyy", momento) + "-" +
                                  plat::formatDateTime("hh:nn:ss", momento) + ": " + texto)
        << "\r\n";
  } catch (...) {
    // The monitor's own log file: its failure has nowhere to go.
  }
}
