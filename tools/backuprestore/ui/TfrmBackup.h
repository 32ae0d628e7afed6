#pragma once
// The backup tool's window: a log and the button "Executar Cópia". The work
// is TCopiaSegurancaVORN's.

#include <QWidget>
#include <filesystem>

class QPlainTextEdit;
class QPushButton;

class TfrmBackup : public QWidget {
  Q_OBJECT

 public:
  // `pastaExecutavel`: where conf.ini lies (the program's folder when empty).
  explicit TfrmBackup(std::filesystem::path pastaExecutavel = {}, QWidget* parent = nullptr);

  QPlainTextEdit* mLog = nullptr;
  QPushButton* btnSalvar = nullptr;

 public slots:
  void btnSalvarClick();

 private:
  QString escolherArquivo();
  std::filesystem::path fPasta;
};
