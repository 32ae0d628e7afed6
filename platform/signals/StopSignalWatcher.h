#pragma once
// The headless programs' way to the stop signals: a thread of its own that
// waits on the signalfd and calls back once per signal read, typically to
// set the program's stop flag.

#include <functional>
#include <thread>

namespace plat {

class StopSignals;

class StopSignalWatcher {
 public:
  // Starts the thread; `onSignal(number)` runs on it, once per signal, so it
  // must be safe to call from there. `source` must outlive the watcher.
  // Throws plat::Exception when the thread's wake-up descriptor cannot be
  // made. With no signalfd (source.fd() -1) nothing is ever called.
  StopSignalWatcher(StopSignals& source, std::function<void(int)> onSignal);
  // Stops and joins the thread; a callback that is running finishes first.
  ~StopSignalWatcher();
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  void run();

  StopSignals& source_;
  std::function<void(int)> onSignal_;
  int wake_ = -1;  // eventfd: written by the destructor to end the wait
  std::thread thread_;
};

}  // namespace plat
