#pragma once
// The progress window of a report's preparation and printing; the report
// engine drives it through ProgressoRelatorio (JanelasRelatorio.h). The
// caller hooks its work to Timer1 and calls StartEvolucao, which shows the window
// modally and runs the work from the timer's first tick, inside the modal
// loop:
//
//   w->Timer1OnTimer = [&](QObject*) {
//     w->Timer1->stop();                   // first thing: it runs once
//     for (...) { if (w->Interrompe()) break; ... }
//     w->close();                          // ends the modal loop, also on an error
//   };
//   w->StartEvolucao();                    // raises the work's error after the loop
//
// Main thread only.

#include <functional>
#include <string>

#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/util/ui/JanelaProgresso.h"

class TProcRel1 : public TJanelaProgresso, public ProgressoRelatorio {
 public:
  explicit TProcRel1(QWidget* owner = nullptr, EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico());
  ~TProcRel1() override;

  // Label1: the title line; Label2 to Label7: the times.
  QProgressBar* Gauge;
  QLabel* Label8;        // page line
  QPushButton* BitBtn1;  // "&Interromper"
  QTimer* Timer1;        // 100 ms, off until the window shows
  // Timer1's event: the caller's work, hooked before each StartEvolucao.
  std::function<void(QObject* sender)> Timer1OnTimer;

  // ProcessaTempo(): the time estimator bound to Gauge and to Label2, Label3
  // and Label4; the caller starts it (mode 0) when it prepares the window.

  // Runs the hooked work inside the modal loop and raises, as a
  // plat::Exception with the same text, the error it raised. With Timer1
  // already running it only closes the window. The window is closed when it
  // returns.
  void StartEvolucao();
  // The handler StartEvolucao puts on Timer1: runs the work, keeping its
  // error's message.
  void FuncaoTimer(QObject* sender);
  // True when the user confirmed an interruption since the window was shown.
  bool Interrompe() const { return interrompido_; }

  // The engine's view: Label1 the title line, Gauge the bar, Label8 the
  // text line, ProcessaTempo the times, Timer1 the start of the work.
  void iniciar(const std::string& tituloJanela, const std::string& titulo) override;
  void executar(std::function<void()> trabalho) override;
  void parar() override;
  void definirFaixa(int maximo) override;
  void definirMaximo(int maximo) override;
  int passos() const override;
  void avancar(int n) override;
  void reiniciarTempos() override;
  void escreverLinha(const std::string& texto, bool redesenhar) override;
  bool interrompido() const override { return interrompido_; }
  void fechar() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void aoInterromper() override;
  void aoTimer() override;

 private:
  std::function<void(QObject*)> trabalho_;
};

// The library's instance for callers that keep none of their own; made on
// first use, freed with the QApplication.
TProcRel1* ProcRel1();
