#pragma once
// The print options dialog: printer, copies, whole report or a page range,
// and the alternate-page mode of a prepared report. It offers only the
// printers that fit the report's mode (text-only printers for a text-mode
// report, the others for a graphic one), makes the chosen printer the
// current one (CatalogoImpressoras.h) and writes the choices into the
// owning report's PrinterSettings; it prints nothing itself.
//
// The report engine asks through PedidoImpressao (JanelasRelatorio.h).
// Use: set RPrinter, exec(), print when Imprimir is set. For the even pages
// of an odd/even run set SegundaPassagem, select item 2 of ComboBox2 and
// exec() again: the second show changes nothing but Imprimir. Main thread
// only.
#include <string>

#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/report/JanelasRelatorio.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWRPrinter;

class TPedePrint1 : public FormaDialogo, public PedidoImpressao {
 public:
  // The kind of a text-only printer.
  static constexpr const char* kSomenteTexto = "Gen\u00e9rico / Somente texto";

  explicit TPedePrint1(QWidget* owner = nullptr);
  ~TPedePrint1() override;

  QLabel* Label1;
  QComboBox* ComboBox1;  // the printers offered
  QGroupBox* RadioGroup1;
  QRadioButton* RadioTotal;    // "&Total"
  QRadioButton* RadioParcial;  // "&Parcial"
  QLabel* Label3;
  QLineEdit* MaskEdit2;  // first page
  QLabel* Label4;
  QLineEdit* MaskEdit3;  // last page
  QLabel* Label5;        // summary of the spool
  QLabel* Label2;
  QLineEdit* MaskEdit1;  // copies
  QLabel* Label6;
  QComboBox* ComboBox2;  // alternate pages: AlternPage 0 to 3
  QPushButton* BitBtn1;  // "&Imprime"
  QPushButton* BitBtn2;  // "Ca&ncela"
  QTimer* Timer1;

  QWRPrinter* RPrinter = nullptr;  // not owned
  bool Imprimir = false;
  bool SegundaPassagem = false;

  // exec(), then Imprimir.
  bool pedir() override;
  // SegundaPassagem set and item 2 (the even pages) of ComboBox2 selected.
  void prepararSegundaPassagem() override;

  // The current printer's kind: kSomenteTexto, its driver, or empty.
  // Focuses BitBtn1.
  std::string BuscaDrivePrint();
  // Upper-cased, then only the ASCII letters and digits kept.
  static std::string RetEsp(const std::string& texto);
  // Whether a kind is the text-only kind (after RetEsp, case ignored).
  static bool ehSomenteTexto(const std::string& tipo);

  // Event handlers; a refusal raises plat::Exception.
  void FormShow() override;
  void FormClose() override;
  void ComboBox1Change();
  void RadioGroup1Click();
  void MaskEdit1Exit();
  void MaskEdit2Exit();
  void MaskEdit3Exit();
  void BitBtn1Click();
  void Timer1Timer();

 protected:
  bool FormKeyDown(int& tecla, TShiftState shift) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  bool modoTexto() const;
  int paginas() const;
};
