#pragma once
// What the server's start-up and shut-down need of the main window. The Qt
// window implements it; tests implement it with a recorder. Every call comes
// on the main thread.

#include <string>

class TJanelaLog;

class TVisaoPrincipal {
 public:
  enum Painel { PainelVersao = 0, PainelRevisao = 1, PainelOnline = 2, PainelSistemas = 3 };

  virtual ~TVisaoPrincipal() = default;
  // Appends one row to the log grid.
  virtual void logMensagem(const std::string& dataHora, const std::string& tipo, const std::string& mensagem) = 0;
  virtual void setTitulo(const std::string& titulo) = 0;
  virtual void setPainel(Painel painel, const std::string& texto) = 0;
  virtual void habilitarMenus(bool habilitar) = 0;
  // Lets the window repaint and its timers run once.
  virtual void processarMensagens() = 0;
  // Shows the database window modally (maintenance mode: the operator's
  // buttons, nothing runs by itself). False when the run failed: its message
  // was shown and the end of the program requested.
  virtual bool verificarBancoDados(bool manutencao) = 0;
  // Arms the 10-minute monitoring-service timer.
  virtual void iniciarTimerMonitoramento() = 0;
  // Arms the 60-second heartbeat timer (the first beat is written by the
  // caller).
  virtual void iniciarTimerPulso() = 0;
  virtual void pararTimerPulso() = 0;
  // Unchecks "Exibir mensagens automaticamente".
  virtual void desmarcarExibirMensagens() = 0;
  // The grid the log display thread fills; null for a window without one.
  virtual TJanelaLog* janelaLog() { return nullptr; }
};
