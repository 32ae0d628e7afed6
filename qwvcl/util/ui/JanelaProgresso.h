#pragma once
// The progress window the library's and the server's progress windows are
// built on: plain-text lines, a gauge, the three times ("Tempo Decorrido:",
// "Tempo Total Estimado:", "Tempo Restante Estimado:") kept by its
// QWProcessaTempo and, for the windows that run a work inside their modal
// loop, the "&Interromper" button and the 100 ms timer whose first tick runs
// the work. Each window creates the pieces it has, where its design puts them;
// the lines have the same names in all of them. Main thread only.

#include <QCoreApplication>
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qwvcl/util/EstimativaTempo.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWProcessaTempo;

class TJanelaProgresso : public QDialog {
 public:
  ~TJanelaProgresso() override;

  QLabel* Label1 = nullptr;  // the title or text line, made by the window
  QLabel* Label2 = nullptr;  // elapsed
  QLabel* Label3 = nullptr;  // estimated total
  QLabel* Label4 = nullptr;  // estimated remaining
  QLabel* Label5 = nullptr;  // "Tempo Decorrido:"
  QLabel* Label6 = nullptr;  // "Tempo Total Estimado:"
  QLabel* Label7 = nullptr;  // "Tempo Restante Estimado:"

  // The time estimator, bound to the gauge and Label2, Label3 and Label4
  // once criarTempos has run.
  QWProcessaTempo& ProcessaTempo() { return *tempo_; }

 protected:
  TJanelaProgresso(QWidget* parent, Qt::WindowFlags flags, EstimativaTempo::Relogio relogio,
                   EstimativaTempo::Ritmo ritmo = EstimativaTempo::Ritmo::CadaMeioSegundo);

  // A label at (x, y) as wide as its text; it shows an ampersand rather than
  // taking it for an accelerator.
  QLabel* criarRotulo(int x, int y, const char* texto = "");
  // Bold; a title line is navy as well.
  static void negrito(QLabel* rotulo, bool azulMarinho);
  // A bar from 0 to 100 at 0, its percentage centred.
  QProgressBar* criarBarra(const QRect& lugar);

  struct DisposicaoTempos {
    int x = 0, y = 0;  // the first caption
    int passo = 16;    // designed distance between the lines
    // Lines as tall as the font in use plus this, where that is more than
    // passo; unset, the lines keep passo whatever the font.
    std::optional<int> entrelinha = 0;
    // The designed left of each time; a time never starts less than folga
    // after the end of its caption. With emColuna the three share the
    // rightmost of those places.
    std::array<int, 3> xValores{};
    int folga = 4;
    bool emColuna = false;
    int larguraValor = 0;  // 0: as wide as their text
  };
  // The report engine's windows: the times in a column 90 pixels wide, 8
  // after the widest caption, the lines passo apart at any font.
  static DisposicaoTempos emColuna(int x, int y, int passo);
  // Label2 to Label7, the estimator bound to barra and to the three times.
  void criarTempos(QProgressBar* barra, const DisposicaoTempos& d);

  // "&Interromper", the default button, with its picture and widened to its
  // caption at the font in use; a click calls aoInterromper.
  QPushButton* criarBotaoInterromper(const QRect& lugar);
  // The question of an interruption; true when confirmed.
  static bool confirmarInterrupcao();
  virtual void aoInterromper() {}

  // 100 ms, off; each tick calls aoTimer. With a timer the window runs a
  // work in its modal loop, which Escape must not end: showing the window
  // starts the timer (the work's first act stops it), hiding it stops it.
  QTimer* criarTimer();
  virtual void aoTimer() {}
  // Set by a confirmed interruption; each window says when it is cleared.
  bool interrompido_ = false;

  // Runs a work from the timer: an error it raises is kept (its message) and
  // ends the loop, the timer stopped and the window closed, since a failed
  // work never reaches its own close. Nothing leaves: a Qt event handler
  // must not throw.
  void rodarTrabalho(const std::function<void()>& trabalho);
  // The modal loop, with no kept error on entry; answers the message of the
  // error the work raised in it (empty: none).
  std::string rodarModal();

  // Widens the window to texto's text and to its caption, plus 50 pixels
  // (never narrowing it), then fits the gauge's width and puts the button at
  // the right; a window past the screen's right edge moves to its left.
  void ajustarLargura(QLabel* texto, QProgressBar* barra, QPushButton* botao);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<QWProcessaTempo> tempo_;
  QTimer* timer_ = nullptr;
  std::string erro_;
};

// A window of which the library keeps one instance: made on first use, freed
// with the QApplication (widgets must go before it does; post routines run
// first thing in its destructor).
template <typename Janela>
Janela* janelaUnica() {
  static std::unique_ptr<Janela> janela;  // made on the first call, never before main
  if (!janela) {
    janela = std::make_unique<Janela>();
    qAddPostRoutine([] { janela.reset(); });
  }
  return janela.get();
}
