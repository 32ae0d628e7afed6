/*
 * Ties the signalfd to Qt's event loop: each activation reads StopSignals and passes the numbers
 * on.
 */
#include "platform/signals/ui/StopSignalNotifier.h"

#include <QSocketNotifier>

#include "platform/signals/StopSignals.h"

namespace plat::ui {

StopSignalNotifier::StopSignalNotifier(StopSignals& source, std::function<void(int)> onSignal) {
  if (source.fd() < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(source.fd(), QSocketNotifier::Read);
  // The loop drains the descriptor until next() gives 0, so two different signals pending at one
  // activation give two calls.
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [&source, onSignal = std::move(onSignal)] {
                     while (const int sinal = source.next()) onSignal(sinal);
                   });
}

StopSignalNotifier::~StopSignalNotifier() = default;

}  // namespace plat::ui
