#pragma once
// The Qt programs' way to the stop signals: the signalfd watched by a
// QSocketNotifier, so each signal is handled by the event loop of the thread
// that made the notifier (the GUI thread), like any other event.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace plat {

class StopSignals;

namespace ui {

class StopSignalNotifier {
 public:
  // Needs the Qt application object. `onSignal(number)` runs on the calling
  // thread's event loop, once per signal. `source` must outlive the
  // notifier. With no signalfd (source.fd() -1) nothing is ever called.
  StopSignalNotifier(StopSignals& source, std::function<void(int)> onSignal);
  ~StopSignalNotifier();
  StopSignalNotifier(const StopSignalNotifier&) = delete;
  StopSignalNotifier& operator=(const StopSignalNotifier&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ui
}  // namespace plat
