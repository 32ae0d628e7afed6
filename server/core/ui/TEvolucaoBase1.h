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
// Main thread.

#include <QDialog>
#include <functional>
#include <string>

#include "server/core/TTemposEvolucao.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TEvolucaoBase1 : public QDialog {
 public:
  explicit TEvolucaoBase1(QWidget* owner = nullptr,
                          TTemposEvolucao::Relogio relogio = TTemposEvolucao::relogioSistema());
  ~TEvolucaoBase1() override;

  QLabel* Label1;
  QProgressBar* CGauge1;
  QLabel* Label2;  // elapsed
  QLabel* Label3;  // estimated total
  QLabel* Label4;  // estimated remaining
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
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
  bool interrupcaoSolicitada() const { return fInterrupcaoSolicitada; }

  void BitBtn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ajustarLargura();
  void mostrarTempos();

  TTemposEvolucao fTempos;
  bool fInterrupcaoSolicitada = false;
  std::string fErro;
};
