#pragma once
// What Qt's own file dialogs lack in an office's Portuguese session, put
// right for every file dialog of the program, those opened through plat::ui
// and those a window opens itself:
// - the Type column's words for a folder, a drive, a shortcut: Qt asks them
//   in a context ("QAbstractFileIconProvider") that its Portuguese catalog
//   does not translate, so "Folder" showed in every dialog; a small catalog
//   of our own answers them;
// - the Size and Type columns, which Qt opens at a fixed width that cuts
//   "Desconhecido" and "96,5 KiB": they follow their texts.
// Installed once by initialiseApplication (QtSetup.h); needs the
// QApplication, main thread.

namespace qwvcl::ui {

void installFileDialogAdjustments();

}  // namespace qwvcl::ui
