#pragma once
// The signals that end the program (TERM, INT, HUP, QUIT) are blocked in
// every thread and read from a descriptor instead, so no code runs inside a
// signal handler: the main thread's event loop watches the descriptor and
// runs the orderly close. Programs the server starts get an empty mask back
// (plat::ChildProcess).

// Blocks the four signals for the calling thread and every thread it starts
// afterwards; call it in main before any thread exists. Answers a
// non-blocking, close-on-exec signalfd for them (-1 on failure).
int bloquearSinaisTermino();

// Reads one pending signal from the descriptor; 0 when none is pending.
int lerSinalTermino(int fd);
