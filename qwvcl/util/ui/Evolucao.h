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

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "qwvcl/util/EstimativaTempo.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWProcessaTempo;

class TEvolucao1 : public QDialog {
 public:
  explicit TEvolucao1(QWidget* parent = nullptr,
                      EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico());
  ~TEvolucao1() override;

  QLabel* Label1;  // the step's message
  QProgressBar* Gauge1;
  QLabel* Label2;  // elapsed
  QLabel* Label3;  // estimated total
  QLabel* Label4;  // estimated remaining
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QPushButton* BitBtn1;  // asks for an interruption
  QTimer* Timer1;        // 100 ms, off until the window shows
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
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BitBtn1Click();

  std::function<void(QObject*)> trabalho_;
  std::string erro_;
  bool interrompido_ = false;
  std::unique_ptr<QWProcessaTempo> tempo_;
};

// The instance the library's exports use; made on first use, freed with the
// QApplication.
TEvolucao1* Evolucao1();

// How a progress window runs the work hooked to its timer, inside its modal
// loop: an error the work raises is kept in erro (its message) and ends the
// loop, the timer stopped and the window closed, since a failed work never
// reaches its own close. Nothing leaves: a Qt event handler must not throw.
void rodarTrabalhoDaJanela(const std::function<void(QObject*)>& trabalho, QObject* sender, QDialog& janela,
                           QTimer& timer, std::string& erro);
