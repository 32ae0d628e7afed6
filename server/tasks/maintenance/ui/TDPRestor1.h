#pragma once
// The restore dialog "Restaurar Cópia de Segurança": the origin box, the
// company and file check lists of the archive opened, and the destination
// box. TDPRestor1 holds the lists and their selection; the server's dialog
// (TDPRestorStudio) opens the archive and runs the restore. The checks live
// in RestauracaoCopias.h. Main thread.

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TQWBStudio;

// The advice shown before restoring over an existing group.
class TDPVrfErr1 : public QDialog {
 public:
  explicit TDPVrfErr1(QWidget* owner = nullptr);
  ~TDPVrfErr1() override;

  QPlainTextEdit* Memo1;
  QListWidget* ListBox1;
  QPushButton* btnImprimir;
  QPushButton* btnFechar;
};

class TDPRestor1 : public QDialog {
 public:
  explicit TDPRestor1(QWidget* owner = nullptr);
  ~TDPRestor1() override;

  QGroupBox* gbOrigem;
  QComboBox* cbOrigem;
  QPushButton* btProcurar;
  QPushButton* btnAbrir;
  QLabel* lbSelecionaArquivos;
  QGroupBox* gbArquivos;
  QListWidget* clbEmpresas;
  QListWidget* clbArquivos;
  QLabel* lbDetalhes;
  QToolButton* SpeedButton2;  // select all
  QToolButton* SpeedButton1;  // clear all
  QGroupBox* gbDestino;
  QLineEdit* edNovoGrupo;
  QLineEdit* edNovoCodigo;
  QPushButton* btExecutar;
  QPushButton* btFechar;

  std::string arquivoOrigens = "LSTORGRT.QD";
  std::array<int32_t, 1000> arquivoSelecionado;
  std::vector<std::string> listaPosicoes;
  std::vector<std::string> listaNomes;
  std::vector<std::string> listaMarcas;
  std::string grupoAtual;
  std::unique_ptr<TQWBStudio> copia;
  std::string sigla;
  std::string pastaAtual;

  // Back to the first stage: nothing open, only the origin box.
  void cbOrigemEnter();
  // Rewrites the recent-origins file in pastaAtual.
  void cbOrigemExit();
  virtual void btnAbrirClick() = 0;
  virtual void btExecutarClick() = 0;

  // The company list as the archive gives it, every item checked, the first
  // selected and shown.
  void carregarListaEmpresas(const std::vector<std::string>& itens);
  void clbEmpresasClick();
  void clbArquivosClick();
  void empresaMarcada(QListWidgetItem* item);
  void arquivoMarcado(QListWidgetItem* item);
  void marcarTodos(bool marcar);
  // The code of the selected company (raises the final error outside 0..999).
  int32_t codigoEmpresaSelecionada() const;
  // Shows or hides the archive's boxes and fits the window to them.
  void mostrarCaixas(bool visiveis);
  void esvaziarListas();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  // Shows the message of a refused step and puts the focus back.
  void mostrarErro(const std::string& mensagem, QWidget* foco);

 private:
  bool fAtualizandoListas = false;
};
