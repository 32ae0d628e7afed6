#pragma once
// The restore tool's window: the progress log and "&Fechar". The work is
// TRestauracaoVORN's; the window starts it a second after it shows, keeps
// itself open while it runs, and in unattended mode closes itself ten seconds
// after a normal end and starts the server again.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QTimer;
class TRestauracaoVORN;

class TfrmPrincipal : public QWidget {
  Q_OBJECT

 public:
  // `argumentos`: the command line without the program name.
  // `pastaExecutavel`: where conf.ini and the server lie (the program's folder when empty).
  explicit TfrmPrincipal(std::vector<std::string> argumentos, std::filesystem::path pastaExecutavel = {},
                         QWidget* parent = nullptr);
  ~TfrmPrincipal() override;

  QPlainTextEdit* mProgresso = nullptr;
  QPushButton* btnFechar = nullptr;
  QTimer* timerRestaurar = nullptr;
  QTimer* timerFechamentoAuto = nullptr;
  TRestauracaoVORN& restauracao() { return *fRestauracao; }
  // The program's exit status: 0 only when the dump's database was put in
  // place; 1 when the restore failed or never ran (closed before it).
  int codigoSaida() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void timerRestaurarTimer();
  void timerFechamentoAutoTimer();

 private:
  std::unique_ptr<TRestauracaoVORN> fRestauracao;
  bool fMostrado = false;
  bool fServidorIniciado = false;
};
