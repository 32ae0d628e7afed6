#pragma once
// The small modal window "Banco de Dados" that hosts the database creation
// and migration (TManutencaoBanco): at start-up it runs by itself a second
// after it is shown and closes on success; from the menu (habilitarManutencao)
// it shows the buttons "&Converter" and "Definições" under the bar, may be
// resized, and runs nothing by itself. A failure shows its message,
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
  void resizeEvent(QResizeEvent* evento) override;

 private:
  void posicionarBotoes();
  void converterBanco();
  void gerarDefinicoes();

  std::unique_ptr<TManutencaoBanco> fDriver;
  bool ConversaoAutomatica = true;
  bool fSucesso = false;
  QLabel* Label1;
  QProgressBar* Barra;
  QPushButton* btnConverter;
  QPushButton* btnGerarDefinicoes;
  QPlainTextEdit* mData;  // the migration script's text, never shown
  QTimer* timerConversao;
};
