#pragma once
// The hourglass while a report is written, read or sent (only where a GUI
// runs). For .cpp files only.
#include <QCursor>
#include <QGuiApplication>

class CursorEspera {
 public:
  CursorEspera() : ativo_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (ativo_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~CursorEspera() {
    if (ativo_) QGuiApplication::restoreOverrideCursor();
  }
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;

 private:
  bool ativo_;
};
