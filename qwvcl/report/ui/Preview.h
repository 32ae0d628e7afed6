#pragma once
// The report preview: a borderless window over the whole screen showing one
// page of a spool at a time, drawn through the metafile player at a zoom
// inside a scroll box, with keys and buttons to page, zoom, switch the
// display mode, print, save (also as a group of files), load a report file
// in its place and mail the report. QWReport::Preview makes it, gives it the
// spool and shows it modally. The rules without a window are in
// qwvcl/report/Visualizacao.h.
//
// Keys reach the form before its controls (Windows key codes, TeclasQt.h).
// The handlers raise plat::Exception for a refusal; the buttons show what
// they raise. Main thread only.
#include <QDialog>
#include <string>

#include "qwvcl/controls/EventoTeclaGlobal.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPainter;
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolButton;
class QWReport;
class QWRPrinter;

class TPreview1 : public QDialog {
 public:
  explicit TPreview1(QWidget* owner = nullptr);
  ~TPreview1() override;

  QFrame* Panel1;
  QLabel* Label5;        // "Relatório:"
  QLabel* Label4;        // the title
  QLabel* Label1;        // "Página:"
  QLineEdit* MaskEdit3;  // page number entry
  QLineEdit* MaskEdit1;  // the current page
  QSpinBox* UpDown1;
  QLabel* StaticText1;   // the page count
  QLabel* Label2;        // "Zoom:"
  QLineEdit* MaskEdit2;  // the zoom
  QSpinBox* UpDown2;
  QToolButton* SpeedButton1;  // print
  QToolButton* SpeedButton2;  // save
  QToolButton* SpeedButton3;  // load
  QToolButton* SpeedButton4;  // close
  QToolButton* SpeedButton5;  // e-mail
  QLabel* Label3;             // the paper
  QLabel* Image1;
  QLabel* Label6;
  QLabel* Label7;
  QScrollArea* ScrollBox1;
  QWidget* PaintBox1;
  QTimer* Timer1;

  // The spool shown (not owned; its report is the one previewed). A loaded
  // report file replaces it with the report's new spool.
  void SetSpool(QWRPrinter* spool);
  // Places the title and "Visualização de Relatórios" so they never overlap.
  void posicionaTitulo();
  QWRPrinter* Spool() const { return spool_; }
  // Extension of the e-mail's attachment, "QWR" until the preview entry
  // sets the report's default save extension.
  std::string ExtensaoAnexo = "QWR";

  // The show routine; `comSender` as when it runs as the show event or from
  // the load button (the default step factor is taken then).
  void FormShow(bool comSender = true);
  void FormResize();
  void FormClose();
  // True when the key was handled (and must not reach a control).
  bool FormKeyDown(int& tecla, TShiftState shift);
  void PaintBox1Paint(QPainter& canvas);
  void UpDown1Click();
  void UpDown2Click();
  void MaskEdit3Change();
  // True when the key is discarded.
  bool MaskEdit3KeyDown(int tecla);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void SpeedButton5Click();
  void Timer1Timer();
  void AjustaZoom(int percentual);
  void AtualizaPos();

  // State, for the window's users and tests.
  int PaginaAtual() const { return paginaAtual_; }
  int PaginaMostrada() const { return paginaMostrada_; }
  int Zoom() const;
  int FatorPasso() const { return fatorPasso_; }
  int FatorPassoPadrao() const { return fatorPassoPadrao_; }
  int LarguraPagina() const { return right_; }
  int AlturaPagina() const { return bottom_; }

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 public:
  void done(int resultado) override;

 private:
  QWReport* relatorio() const;
  void mostraPagina(int pagina, int posicaoVertical);
  void resetaVista();
  void atualizaConteudo();
  // The row of the page and zoom fields and the buttons, each moved right
  // where the text before it needs more room than designed.
  void posicionaLinhaPaginas();
  // The paper text at the right: two lines beside the buttons when they
  // leave room, otherwise one line at the top (the title gives way).
  void posicionaPapel();
  bool tratarTecla(QKeyEvent* e);
  template <class F>
  void seguro(F&& f);

  QWRPrinter* spool_ = nullptr;
  QWidget* conteudo_;  // the scroll box's content: PaintBox1 on it
  int right_ = 0, bottom_ = 0;
  int larguraBase_ = 0, alturaBase_ = 0;
  int paginaAtual_ = 1, paginaMostrada_ = -1;
  int fatorPasso_ = 1, fatorPassoPadrao_ = 1;
  bool primeiraPintura_ = false;
  bool mostrando_ = false;
  QString papel_;  // the paper text, whole
};
