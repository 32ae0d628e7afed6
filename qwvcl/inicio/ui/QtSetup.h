#pragma once
// What every Qt program of the system does around creating its QApplication.
//
//   int main(int argc, char** argv) {
//     qwvcl::ui::selectOffscreenWithoutDisplay();   // before QApplication and threads
//     QApplication app(argc, argv);
//     qwvcl::ui::initialiseApplication();
//     setTratamentoErroFinal(...);                  // MiscelanMensagens.h
//     ...
//   }

namespace qwvcl::ui {

// Chooses Qt's offscreen platform when DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM are all unset (or empty), so a program started without a
// display still runs. Sets an environment variable: call it in main before
// any thread exists.
void selectOffscreenWithoutDisplay();

// Old Windows faces named by forms and reports, drawn with the Liberation
// fonts of the same metrics.
void installFontSubstitutions();

// Qt's own texts (file dialogs, the text fields' context menu, the standard
// buttons) in Brazilian Portuguese, whatever the session's language: the
// qtbase_pt_BR translation from Qt's translations folder (Debian's
// qt6-translations-l10n). Without it those texts stay in English, with a
// warning in the log; answers whether it was installed. Needs the
// QApplication.
bool installQtTranslation();

// LC_NUMERIC back to "C" (QApplication set the whole C locale from the
// environment: plat::restoreNumericLocale), font substitutions, Qt's texts in
// Portuguese (installQtTranslation), the file dialogs' own texts and
// columns (DialogosArquivo.h), the dialog
// handlers of QtDialogs.h, with the automatic choice between real dialogs and
// log lines, the report engine's handlers (report/ui/GanchosRelatorio.h) and
// the structure editor behind QWTable::AbreEdicao and the e-mail form behind
// EnviaEMail (report/ui/SendMail.h).
// Call it right after creating the QApplication, before the
// program starts threads of its own.
void initialiseApplication();

}  // namespace qwvcl::ui
