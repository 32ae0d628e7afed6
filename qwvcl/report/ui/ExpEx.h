#pragma once
// The dialog of the spreadsheet way of the CSV export: the first page's
// text lines laid out one character per cell, where the user marks with a
// double click the columns at which lines split into cells (at most 32,
// shown in red). The marks are kept per report key in "_QBEXCEL.QD"
// (QuebrasExcel.h): read when the dialog shows, written when it closes.
// Ctrl+Shift+F5 opens the calculator.
//
// Use: set Chave, fill SG1, exec(); read Marcas. Main thread only.
#include <string>
#include <vector>

#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/report/QuebrasExcel.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class TStringGrid;

class TRExpEx1 : public FormaDialogo {
 public:
  explicit TRExpEx1(QWidget* owner = nullptr);

  static constexpr int kColunas = 160;
  static constexpr int kLinhas = 35;

  QFrame* Panel1;
  QPlainTextEdit* Memo1;
  QPushButton* BitBtn1;  // "&Confirma"
  QPushButton* BitBtn2;  // "&Limpar"
  QFrame* Panel3;
  TStringGrid* SG1;  // one character per cell; row n holds text line n

  // The 0-based grid columns marked; -1 for a free mark.
  MarcasQuebra Marcas;
  // The report whose marks these are (UTF-8).
  std::string Chave;

  // Unmarks the current column when marked, else gives it the first free
  // mark; with no free mark nothing changes.
  void SG1DblClick();
  // Asks first; on Yes every mark is freed.
  void BitBtn2Click();
  // Raises "Marque pelo menos uma Quebra." when no mark is set; else closes.
  void BitBtn1Click();

 protected:
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(int& tecla, TShiftState shift) override;
};

// The marks for the report engine's CSV export
// (JanelasRelatorio::marcasQuebra): the dialog titled with " - " and
// `titulo` after its own title, for the report `chave`, text line n
// (Windows-1252, one character per cell) in row n + 1; the marks as the
// user leaves them.
MarcasQuebra pedirMarcasQuebra(const std::string& titulo, const std::string& chave,
                               const std::vector<std::string>& linhas);
