#pragma once
// The report request dialog: how a QWReport runs — the output mode, the
// paper, front-and-back, vertical orientation on continuous paper, the
// preview's resolution adjustment and the direct views (a temporary PDF
// opened with the desktop's program, or the spreadsheet through the CSV
// export). Its settings are remembered per report title by the layout store
// (qwvcl/controls/SvcconfQt.h), which finds the controls by object name: keep
// the names. A report with an upload list locks it to the screen preview.
//
// Use: set Report (and PermiteVertical / PermiteLinhas), then show it; the
// buttons run the report. Main thread only.
#include <QGroupBox>
#include <memory>
#include <string>

#include "qwvcl/controls/FormaDialogo.h"

class LinhaRotulo;
class MedidorBarra;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QWReport;

// The paper group: its chosen item as the int property "ItemIndex" (the
// layout store sets it with setProperty; -1 is no item).
class GrupoPapel : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
 public:
  explicit GrupoPapel(QWidget* pai);
  int ItemIndex() const;
  void SetItemIndex(int i);
  QRadioButton* Padrao;    // "&Padrão (210,0/279,4mm)"
  QRadioButton* Definido;  // "&Definido"
  QButtonGroup* botoes;
};

class TPedeRel1 : public FormaDialogo {
 public:
  enum { kNao = 0, kPDF = 1, kExcel = 2 };  // ComboBox1's items

  explicit TPedeRel1(QWidget* owner = nullptr);
  ~TPedeRel1() override;

  QLabel* Label5;
  QRadioButton* RadioButton1;  // text
  QRadioButton* RadioButton2;  // colour graphic
  QRadioButton* RadioButton3;  // monochrome graphic, the fallback
  QRadioButton* RadioButton4;  // graphic with lines
  GrupoPapel* RadioGroup2;
  QLabel* Label2;
  QLineEdit* MaskEdit1;  // paper height, tenths of a millimetre
  QLabel* Label1;
  QLabel* Label3;
  QLineEdit* MaskEdit2;  // top margin
  QLabel* Label4;
  QLineEdit* MaskEdit3;  // bottom margin
  QCheckBox* CheckBox1;  // front-and-back
  QCheckBox* CheckBox2;  // resolution adjustment of the preview
  QCheckBox* CheckBox4;  // vertical orientation on continuous paper
  QLabel* Label6;
  QComboBox* ComboBox1;  // direct view: Não, PDF, Excel
  QLabel* LBPDF;         // progress of the PDF export
  QProgressBar* Gauge;   // progress of the spreadsheet export
  QPushButton* BitBtn1;  // "&Imprime"
  QPushButton* BitBtn2;  // "&Visualiza"
  QPushButton* BitBtn3;  // "Ca&ncela", "Fechar" after a spreadsheet export
  QTimer* Timer1;

  QWReport* Report = nullptr;  // not owned
  bool PermiteVertical = false;
  bool PermiteLinhas = true;

  // Creates the first free "<pasta>/<prefixo><user %02d><i>.<ext>" for i = 1
  // to 99 as a new empty file and answers its name; refuses when none can be.
  static std::string ArquivoTemporario(const std::string& pasta, const std::string& prefixo,
                                       const std::string& extensao);

  // Event handlers; a refusal raises plat::Exception.
  void FormShow() override;
  void FormClose() override;
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void CheckBox1Click();
  void RadioGroup2Click();
  void MaskEdit1Exit();
  void MaskEdit2Exit();
  void MaskEdit3Exit();
  void RadioButton1Click();
  void RadioButton2Click();
  void RadioButton3Click();
  void RadioButton4Click();
  void Timer1Timer();
  // Whether an upload list locked the dialog at the last show.
  bool Travado() const { return travado_; }

 protected:
  bool FormKeyDown(int& tecla, TShiftState shift) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  void salvar();
  // The paper group's width and the height and margin fields beside it,
  // shown for a defined paper only.
  void camposPapel(bool definido);
  void aplicaVertical();
  void definePapel();
  void modoGrafico(bool colorido, bool linhas);
  void visualizaPdf();
  void visualizaExcel();
  bool travado_ = false;
  // LBPDF and Gauge as the engine sees them, handed to the report while
  // this dialog lives.
  std::unique_ptr<LinhaRotulo> linhaPdf_;
  std::unique_ptr<MedidorBarra> medidor_;
};
