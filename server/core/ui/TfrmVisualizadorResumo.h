#pragma once
// The summary of the changes of one downloaded version, shown modally by the
// installation centre. Main thread.

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmVisualizadorResumo : public QDialog {
 public:
  explicit TfrmVisualizadorResumo(QWidget* owner = nullptr);
  ~TfrmVisualizadorResumo() override;

  QLabel* lbSiglaSistema;
  QLabel* lbVersao;
  QPlainTextEdit* mResumo;
  QPushButton* btnFechar;

  void setVersao(const std::string& versao);
  // An empty summary keeps "Nenhum resumo para ser exibido.".
  void setResumo(const std::string& resumo);
  void setSistema(const std::string& sigla);
};
