#pragma once
// Export of a data source's current view (its filter and range apply) to a
// new spreadsheet: one title row, then one row per record, one or more
// columns per chosen field (one per element of a repeated field, one more per
// lookup return field of a plain field). The user chooses and orders the
// fields in the column window and the sheet is filled inside the exports'
// progress window, which can interrupt it (JanelasRelatorio.h). The workbook goes to a new file in the
// user's temporary folder, named after the table's data file, and is then
// opened with the desktop's application (plat::ui::openDocument). A failed or
// interrupted export leaves no file.
//
// Main thread only; one export per object at a time.

#include <memory>
#include <string>
#include <vector>

class EvolucaoExportacao;
class QWDataSource;
class PlanilhaExcel;

class TExpExcel {
 public:
  TExpExcel();
  ~TExpExcel();

  // colunas: the caller's field names (grid columns), may be null; an item
  // "NOME;x" is cut to "NOME" in the caller's list. Every failure is a
  // plat::Exception with the user's message; a cancelled choice returns
  // quietly.
  void exportar(QWDataSource* dataSource, std::vector<std::string>* colunas);

 private:
  void abrirExcel();
  void preencherPlanilha();
  void inserirTitulo(int coluna, const std::string& titulo);
  void inserirValor(int linha, int coluna, const std::string& valor, int tipo);
  static void normalizarColunas(std::vector<std::string>& lista);
  // Gives up the workbook and its file and closes the progress window.
  void desistir();

  int colunasEscritas = 0;
  QWDataSource* dataSource = nullptr;
  std::unique_ptr<std::vector<std::string>> colunas;
  std::unique_ptr<PlanilhaExcel> excel;
  std::string arquivo_;  // the workbook's file
  bool concluido = false;
  EvolucaoExportacao* evolucao_ = nullptr;  // the window of the export under way
};
