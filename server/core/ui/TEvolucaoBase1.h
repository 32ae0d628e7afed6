#pragma once
// The server's progress window for the archive restore: the operation's text,
// a gauge, the elapsed, estimated total and remaining times, and a button
// that asks for an interruption. The caller's work runs from Timer1 inside
// the modal loop:
//
//   w.Timer1OnTimer = [&] {
//     w.pararTemporizador();
//     w.setTotalPassos(n);
//     for (...) { if (w.interrupcaoSolicitada()) break; ...; w.avancar(); }
//     w.close();
//   };
//   w.exibir("Restaurando", "Lendo o arquivo...");  // raises the work's error
//
// Its times are "mm:ss", change at most once a second and are estimated at
// most every 3 seconds, from a start shared by the process's windows
// (EstimativaTempo::Ritmo::CadaSegundo). Main thread.

#include <functional>
#include <string>

#include "qwvcl/util/ui/JanelaProgresso.h"

class TEvolucaoBase1 : public TJanelaProgresso {
 public:
  explicit TEvolucaoBase1(QWidget* owner = nullptr,
                          EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico());
  ~TEvolucaoBase1() override;

  // Label1: the operation's text; Label2 to Label7: the times.
  QProgressBar* CGauge1;
  QLabel* LBEvEsp;
  QPushButton* BitBtn1;
  QTimer* Timer1;  // 100 ms, enabled when the window shows
  std::function<void()> Timer1OnTimer;

  void iniciar(const std::string& legenda, const std::string& texto);
  // iniciar, then shows the window modally; closed when the loop ends. An
  // error of the work closes the window and is raised again here.
  void exibir(const std::string& legenda, const std::string& texto);
  void setTotalPassos(int n);
  void avancarPassos(int n);
  void avancar() { avancarPassos(1); }
  void pararTemporizador();
  bool interrupcaoSolicitada() const { return interrompido_; }

  void BitBtn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void aoInterromper() override { BitBtn1Click(); }
  void aoTimer() override;

 private:
  void ajustarLargura();
};
