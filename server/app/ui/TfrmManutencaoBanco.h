#pragma once
// The small modal window "Banco de Dados" that hosts the database creation
// and migration (TManutencaoBanco): at start-up it runs by itself a second
// after it is shown and closes on success; from the menu (habilitarManutencao)
// it shows the migration script and the buttons "&Converter" and
// "Definições", and runs nothing by itself. A failure shows its message,
// asks the program to end and closes the window.

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QPlainTextEdit;
class QTimer;
class TBancoDados;
class TManutencaoBanco;

class TfrmManutencaoBanco : public QDialog {
  Q_OBJECT

 public:
  TfrmManutencaoBanco(TBancoDados& bancoDados, QWidget* owner);
  ~TfrmManutencaoBanco() override;

  void habilitarManutencao();
  // True once a run finished without error.
  bool sucesso() const { return fSucesso; }
  TManutencaoBanco& driver() { return *fDriver; }

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  void converterBanco();
  void gerarDefinicoes();

  std::unique_ptr<TManutencaoBanco> fDriver;
  bool ConversaoAutomatica = true;
  bool fSucesso = false;
  QLabel* Label1;
  QProgressBar* Barra;
  QPushButton* btnConverter;
  QPushButton* btnGerarDefinicoes;
  QPlainTextEdit* mData;
  QTimer* timerConversao;
};
