#pragma once
// How a window of a subsystem ends the server once it has started a program
// that needs the server gone: the restore tool replaces the database, waits
// for the server's connections to close, and starts the server again itself.
// The server then closes in its orderly way (the scheduler stopped, the
// sessions and the HTTP server ended, the instance lock released, the helper
// programs ended) at once, without the close question the operator gets when
// closing the main window: a "Não" there would leave the tool waiting on a
// server that stays. Any question belongs before the program is started.
//
// The server program installs what does it; without it the end of the
// program is requested (plat::ui::requestQuit). Main thread.

#include <functional>

// An empty function puts the default back.
void instalarEncerrarServidor(std::function<void()> funcao);

void encerrarServidor();
