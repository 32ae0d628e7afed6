#pragma once
// Helpers for widget tests on the offscreen platform.

#include <QFont>
#include <QString>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class QWidget;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vorn::gui {

// Runs action on the next modal window that appears (a message box, an input
// dialog, a form shown with exec), from inside its modal loop, so the test can
// read it and press its button. Gives up after timeoutMs without a window.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);

// The title and parent of the first modal window that acao opens, closed as
// soon as it shows; an empty title and no parent when none opened.
struct JanelaModal {
  QString titulo;
  QWidget* pai = nullptr;
};
JanelaModal janelaModalDe(const std::function<void()>& acao);

// What a user would see wrong in janela and its visible children, one line
// each: a button with neither picture nor text, a button whose caption has
// a picture in the library (qwvcl::figuraDoTexto) shown without it, a label
// that shows an "&" (one marks an accelerator only with a buddy), a text
// wider than the widget that shows it (fontMetrics().horizontalAdvance
// against its rectangle, the picture and the check mark counted), a
// one-line label drawn over a sibling label, a label's text covered by a
// sibling that is not a label (a field, a list, a button), a button over a
// sibling button, a wrapped label whose lines need more height than it has
// or that breaks a word across two lines, a child that reaches outside the
// window. Read it after the window has its texts: a label sized before the
// program set its text shows here only once the text is set.
std::vector<std::string> faltasVisuais(QWidget& janela);

// What janela shows wrong at the size it opens with (its own size, as a
// window manager restores it), besides faltasVisuais: a width or height
// below what its layout needs (minimumSizeHint), where the widgets of the
// status bar and the toolbars run into each other.
std::vector<std::string> faltasNoTamanhoRestaurado(QWidget& janela);

// While alive, nothing a test shows can wait for a click: each is answered
// at once and fails the running test (ADD_FAILURE, with its text), so no
// picture is taken over an error nobody reported. A message box gets its
// default answer, an input or file dialog is cancelled, a log line at
// error level is reported (lines below it are dropped), and a modal window
// opened directly (a QFileDialog, a QMessageBox of Qt's own) is closed,
// unless the test waits for it with onNextModal. Main thread only; the log
// lines may come from any thread. The end puts back the process's own
// handlers (instalarDialogosDoProcesso).
class SemErrosNaTela {
 public:
  SemErrosNaTela();
  ~SemErrosNaTela();
  SemErrosNaTela(const SemErrosNaTela&) = delete;
  SemErrosNaTela& operator=(const SemErrosNaTela&) = delete;

 private:
  QObject* vigia_;
};

// The dialog handlers of a GUI test program, set by the shared main: the
// programs' own (qwvcl::ui::initialiseApplication) on the offscreen
// platform, where nobody could answer a box and the headless answer is
// taken; on a real display, those of SemErrosNaTela for the whole run, so
// that a box nobody expected fails the test instead of waiting for a
// person who is not there.
void instalarDialogosDoProcesso();

// Shows janela and returns once it has the size it asked for while it
// opened. On the offscreen platform a size applies at once; under a real
// window manager a window's resize (one that sizes itself to its text when
// shown) is answered some time later, so a check read at once would see the
// window before it. Waits for the window to be exposed and its geometry to
// settle (a fixed size reached, then no change for a while), 5 s at most.
void mostrarJanela(QWidget& janela);

// Saves a picture of janela as telas/<nome>.png under the folder the test
// program started in (the build folder of its executable; VORN_PASTA_TELAS
// names another); answers the file's path.
QString salvarTela(QWidget& janela, const QString& nome);
// As salvarTela, with the window manager's frame and title bar: the part of
// the screen the window's frame covers (the window alone where the platform
// draws no frames).
QString salvarTelaComMoldura(QWidget& janela, const QString& nome);

// A screen of the offices' desktops, in the logical pixels windows are laid
// out in, and the application font's scale there.
struct Tela {
  int largura, altura;
  double fonte = 1;
};
// The two screens at 100 %, then the room they leave at 125 %, first with
// the font as it is, then with the font a desktop at 125 % gives.
inline constexpr Tela kTelas[] = {{1366, 768}, {1024, 768},       {1093, 614},
                                  {819, 614},  {1093, 614, 1.25}, {819, 614, 1.25}};
// "-<largura>x<altura>", then "-fonte<percent>" when the font is scaled:
// what a picture's name takes from its screen.
QString sufixoDaTela(const Tela& tela);

// While alive, the application's font is fator times its size, as a desktop
// set to a larger text scale gives it; the font before comes back at the
// end. Widgets made while it lives start with the larger font.
class FonteAmpliada {
 public:
  explicit FonteAmpliada(double fator = 1.25);
  ~FonteAmpliada();
  FonteAmpliada(const FonteAmpliada&) = delete;
  FonteAmpliada& operator=(const FonteAmpliada&) = delete;

 private:
  QFont anterior_;
};

}  // namespace vorn::gui
