#pragma once
// The watchdog of the server: the work of VornMonitor, without a window.
//
// Watch pass (any command line but "ATUALIZAR"): every cycle (30 s) it takes
// the server's heartbeat file by renaming it aside and reads it; a beat 10
// minutes old, a stopped window pulse, a heartbeat missing from the tenth
// cycle on, 10 failed renames in a row, or the first cycle after 06:30 of a
// day without a daily restart make it stop the server and start it again,
// with the reason written beside it for the new server to show. It then ends:
// the new server starts a new monitor. Without a running server it ends at
// once. The daily restart spares a server started today after 06:30: that
// day is recorded as done. A server the monitor starts writes its output to
// "DireruziVorn.log" beside it (appended; set aside as "DireruziVorn.log.1"
// once it reaches 5 MB).
//
// Update mode ("ATUALIZAR", exactly): ends the server, runs the server's
// installer silently when its SHA-1 matches the digest the update recorded
// beside it ("<installer>.sha1"), and starts the server again.
//
// Only processes of our own user whose program lies in the monitor's folder
// are ever ended (the server, WebServiceVorn, ServicoSat), with SIGKILL: the
// server's orderly close would end this monitor and delete the restart files.
//
// Used by one thread; parar() may be called from any thread. Time comes from
// an injectable clock, and every wait is counted in "seconds" of an
// injectable length, so tests run the 10-minute rules quickly.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

class TfrmReinicioPrincipal {
 public:
  // `pastaExe`: the folder of the monitor and the server (the running
  // program's folder when empty).
  explicit TfrmReinicioPrincipal(std::filesystem::path pastaExe = {});

  // The entry point: update mode or the watch pass, by the command line
  // (without the program name). Returns when the program should end.
  void Timer1Timer(const std::vector<std::string>& argumentos);

  void processarMonitoramento();
  bool testarVORNemExecucao();
  bool testarPulseUI();
  bool reiniciarSeisMeiaDaManha();
  int retornarPIDdoDireruzi();
  void matarProcesso(int pid);
  void matarDireruzi();
  void fecharAplicativosAuxiliares();
  void pararDireruzi();
  void reiniciarDireruzi(const std::string& motivoReinicio);
  void gravarMotivoReinicio(const std::string& motivoReinicio);
  // Runs the update's steps directly (there is no batch file to leave behind).
  void gerarBatAtualizacao();
  bool jaReiniciouHoje(const std::string& hoje);
  void gravarDataReinicio(const std::string& hoje);
  // DDMMYYYY as the integer YYYYMMDD; 0 for an empty text. Throws
  // plat::Exception for a text that is no number.
  static int converterDataNumero(const std::string& data);
  void configurarLogDebug();
  void registrarLog(const std::string& texto);
  void carregarCaminhos();
  void aguardarSegundos(int quantidade);

  // The installer the update runs: the folder ATUALIZACOES beside the
  // VORN/DIRERUZI folders the server lies in (names matched without regard
  // to case), "InstalarDireruziVorn.exe" in it.
  std::filesystem::path caminhoInstalador() const;

  // Ends the watch pass at its next wait (thread-safe).
  void parar() { fParar = true; }

  void setRelogio(std::function<plat::TDateTime()> relogio) { fRelogio = std::move(relogio); }
  void setSegundo(std::chrono::milliseconds duracao) { fSegundo = duracao; }
  // When the watched server started (local time); none when unknown, which
  // lets the daily restart go ahead. By default the clock's now less the time
  // the running server has run (the boot clock's, which a change of the
  // clock does not move).
  void setInicioServidor(std::function<std::optional<plat::TDateTime>()> f) { fInicioServidor = std::move(f); }
  // Called at each cycle of the watch pass, after its wait, with its number.
  void setAoIniciarCiclo(std::function<void(int)> f) { fAoIniciarCiclo = std::move(f); }

  const std::string& getMotivo() const { return motivo; }
  int getFalhasRenomear() const { return falhasRenomear; }
  const std::filesystem::path& getArquivoLog() const { return arquivoLog; }

 private:
  void dormir(int segundos);
  std::vector<int> processosNaPasta(const std::string& nome) const;
  void iniciarServidor();

  bool logAtivo = false;
  std::filesystem::path arquivoLog;
  std::filesystem::path pastaExe;
  std::filesystem::path executavelDireruzi;
  std::filesystem::path arquivoIntermediario;
  std::filesystem::path arquivoLer;
  std::filesystem::path arquivoUltimaLeitura;
  plat::TDateTime ultimoPulso = 0;
  plat::TDateTime limitePulso = 0;
  plat::TDateTime agora = 0;
  int falhasRenomear = 0;
  std::string motivo;
  std::vector<std::string> listaAuxiliares;

  std::atomic<bool> fParar{false};
  std::function<plat::TDateTime()> fRelogio;
  std::chrono::milliseconds fSegundo{1000};
  std::function<void(int)> fAoIniciarCiclo;
  std::function<std::optional<plat::TDateTime>()> fInicioServidor;
};
