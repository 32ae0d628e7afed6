#pragma once
// Helpers for widget tests on the offscreen platform.

#include <QString>
#include <functional>
#include <ostream>

class QWidget;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vorn::gui {

// Runs action on the next modal window that appears (a message box, an input
// dialog, a form shown with exec), from inside its modal loop, so the test can
// read it and press its button. Gives up after timeoutMs without a window.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);

}  // namespace vorn::gui
