#pragma once
// The generic progress window: a step's title and message, a gauge, the three
// times, and a button that asks for an interruption. It can run the caller's
// work inside its modal loop, from its timer:
//
//   w->Timer1OnTimer = [&](QObject*) {
//     w->pararTimer();              // first thing: the timer must not tick again
//     w->setMaximo(n);
//     for (...) { if (w->foiInterrompido()) break; ...; w->avancar(); }
//     w->close();                   // ends the modal loop
//   };
//   w->executar("Exportando", "Gerando planilha...", true);  // raises the work's error
//
// Main thread only.

#include <functional>
#include <string>

#include "qwvcl/util/ui/JanelaProgresso.h"

class TEvolucao1 : public TJanelaProgresso {
 public:
  explicit TEvolucao1(QWidget* parent = nullptr,
                      EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico());
  ~TEvolucao1() override;

  // Label1: the step's message; Label2 to Label7: the times.
  QProgressBar* Gauge1;
  QPushButton* BitBtn1;  // asks for an interruption
  QTimer* Timer1;        // 100 ms, started when the window shows
  // Timer1's event: the caller's work, installed before executar.
  std::function<void(QObject* sender)> Timer1OnTimer;

  // Starts a step without showing the window.
  void iniciarEtapa(const std::string& titulo, const std::string& mensagem);
  // Starts a step and shows the window modally. With rodarTrabalho set, runs
  // the work installed in Timer1OnTimer inside the modal loop (unless Timer1
  // already runs: then nothing is shown) and raises, as a plat::Exception,
  // the message of an error the work raised. The window is closed on return
  // in every case. Each run starts with the interruption cleared.
  void executar(const std::string& titulo, const std::string& mensagem, bool rodarTrabalho);
  void setMaximo(int maximo);
  void avancar();
  void pararTimer();
  bool foiInterrompido() const;
  // Widens the window to its message and title; it never shrinks.
  void ajustarLargura();
  void rodarTrabalho(QObject* sender);

 protected:
  void aoInterromper() override;
  void aoTimer() override;

 private:
  std::function<void(QObject*)> trabalho_;
};

// The instance the library's exports use; made on first use, freed with the
// QApplication.
TEvolucao1* Evolucao1();
