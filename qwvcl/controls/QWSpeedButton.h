#pragma once
// The button beside an input edit that opens its lookup list. It is made
// disabled; the edit enables it on entering (hint "Lista (Ctrl+Enter)"),
// disables it on leaving and clicks it on Ctrl+Enter.
#include <QToolButton>

class QWEdit;

class QWSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit QWSpeedButton(QWidget* pai = nullptr);

  QWEdit* QWEditLK = nullptr;  // the edit it serves (not owned)
};
