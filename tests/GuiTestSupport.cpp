#include "tests/GuiTestSupport.h"

#include <chrono>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace vorn::gui {

void onNextModal(std::function<void(QWidget*)> action, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  const auto start = std::chrono::steady_clock::now();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, start, action = std::move(action), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool expired = std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs);
    if (!modal && !expired) return;
    timer->stop();
    timer->deleteLater();
    if (modal) action(modal);
  });
  timer->start();
}

}  // namespace vorn::gui
