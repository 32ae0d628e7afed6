#pragma once
// The signals that end a program (TERM, INT, HUP and QUIT) never run a
// handler: main blocks them before any thread exists, every thread it starts
// inherits the mask, and the program reads them from a signalfd where it can
// act in order (a Qt program from its event loop, ui/StopSignalNotifier.h; a
// headless one from a thread of its own, StopSignalWatcher). Children get an
// empty mask back (plat::ChildProcess).

namespace plat {

class StopSignals {
 public:
  // Blocks the four signals for the calling thread, and so for every thread
  // it starts afterwards, and opens a non-blocking, close-on-exec signalfd
  // for them. Construct it first in main: a thread started earlier keeps
  // them unblocked, and a signal the kernel hands to that thread ends the
  // program at once. When the descriptor cannot be made the signals stay
  // blocked and fd() is -1; the program then runs on without them.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int fd() const { return fd_; }

  // The next pending signal's number; 0 when none is pending. Never blocks.
  // One thread at a time.
  int next();

 private:
  int fd_ = -1;
};

}  // namespace plat
