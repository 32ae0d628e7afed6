#pragma once
// The installation centre: the versions the update task downloaded, coloured
// by state, their summaries, and an installer started on a double-click
// (TCentralVersoes, which runs only an installer whose digest matches the
// one recorded at download). Shown modally by the main window's menu. The
// constructor reads the list; a database error leaves it towards the caller.
// Main thread.

#include <QDialog>
#include <memory>

#include "server/core/TCentralVersoes.h"

class QPushButton;
class QTableWidget;

class TfrmVersoes : public QDialog {
 public:
  explicit TfrmVersoes(QWidget* owner = nullptr, TCentralVersoes::VersaoInstalada versaoInstalada = {});
  ~TfrmVersoes() override;

  QTableWidget* grid;
  QPushButton* btnVerResumo;

  const TCentralVersoes& central() const { return fCentral; }

  void btnVerResumoClick();
  TCentralVersoes::Resultado gridDblClick();

 private:
  void posicionarBotao();

  TCentralVersoes fCentral;
};
