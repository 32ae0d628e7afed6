#pragma once
// The "Exportar Log" dialog: a period of days and a file, then the log rows
// of the period written as CSV (TSalvarLog). Shown modally by the main
// window's menu and freed when it closes. Main thread.

#include <QDialog>
#include <string>

class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TfrmSalvarLog : public QDialog {
 public:
  explicit TfrmSalvarLog(QWidget* owner = nullptr);
  ~TfrmSalvarLog() override;

  QDateEdit* dtpInicial;
  QDateEdit* dtpFinal;
  QLineEdit* edCaminhoArquivo;
  QToolButton* btnSalvar;
  QProgressBar* pbProgresso;
  QPushButton* btnExecutar;

  void dtpInicialChange();
  // Runs the save dialog and hands its answer to arquivoEscolhido.
  void btnSalvarClick();
  // The save dialog's answer; an empty one (cancelled) changes nothing.
  void arquivoEscolhido(const std::string& nome);
  void btnExecutarClick();
};
