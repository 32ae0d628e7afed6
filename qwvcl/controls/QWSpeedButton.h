#pragma once
// The button beside an input edit that opens its lookup list. It is made
// disabled; the edit enables it on entering (hint "Lista (Ctrl+Enter)"),
// disables it on leaving and clicks it on Ctrl+Enter. A click opens the
// browse form (TLista) on the field's lookup table, on the record whose key
// the edit holds; a transferred record's key goes into the edit and is
// written as if typed (DoExit, then DoEnter).
#include <QToolButton>

#include <functional>

class QWEdit;
class TLista;

class QWSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit QWSpeedButton(QWidget* pai = nullptr);

  QWEdit* QWEditLK = nullptr;  // the edit it serves (not owned)

  // Opens the lookup list; what the list or the data sources raise is
  // raised (the clicked signal shows it).
  void Click();
  // Called with the list ready, before it is shown modally; tests use it
  // to act inside the list. Empty: exec().
  std::function<void(TLista&)> MostrarLista;
};
