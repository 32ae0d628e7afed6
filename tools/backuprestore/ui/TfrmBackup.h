#pragma once
// The backup tool's window: a log and the button "Executar Cópia". The work
// is TCopiaSegurancaVORN's.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class TfrmBackup : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmBackup(QWidget* parent = nullptr);

  QPlainTextEdit* mLog = nullptr;
  QPushButton* btnSalvar = nullptr;

 public slots:
  void btnSalvarClick();

 private:
  QString escolherArquivo();
};
