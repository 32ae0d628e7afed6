#pragma once
// TERM, INT, HUP and QUIT for the two tools' windows: blocked before Qt
// starts any thread and read from a signalfd on the GUI thread, where they
// close the window as the user's close would. The restore window refuses to
// close while a restore runs, so a shutdown never leaves the database half
// moved.

class QWidget;

// Call first in main. Returns the signalfd (-1 when it could not be made).
int bloquearSinaisEncerramento();

// Closes `janela` at each signal read from `fd`. Needs the QApplication.
void fecharAoReceberSinal(int fd, QWidget* janela);
