#pragma once
// One new workbook with one sheet, written with libxlsxwriter: the cells of
// the Excel export and nothing more. Title cells are centred on a light
// yellow fill (FFFF99) with thin black borders; data cells are numbers with
// two decimals and thousands separators (right), month dates (left) or text
// (left, never a formula); everything in the workbook's font, Arial 10
// unless the maker names another. Rows and columns count from 0. Single
// thread.
//
// The workbook is built in memory and in temporary files of pastaTemporaria,
// and written to its file by fechar. Destroyed unclosed, it is discarded: the
// file is removed and nothing is left behind.

#include <memory>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class PlanilhaExcel {
 public:
  // arquivo: the workbook's file (made beforehand, replaced by fechar). Throws
  // plat::Exception with the library's message when the workbook cannot be
  // started.
  PlanilhaExcel(std::string arquivo, std::string pastaTemporaria, std::string fonte = "Arial",
                double tamanhoFonte = 10);
  ~PlanilhaExcel();
  PlanilhaExcel(const PlanilhaExcel&) = delete;
  PlanilhaExcel& operator=(const PlanilhaExcel&) = delete;

  const std::string& arquivo() const { return arquivo_; }
  // The workbook's title (its document properties).
  void definirTitulo(const std::string& titulo);

  // Each throws plat::Exception with the library's message when the cell
  // cannot be written (a text over 32767 characters, a column past the last).
  void escreverTitulo(int linha, int coluna, const std::string& texto);
  void escreverNumero(int linha, int coluna, double valor);
  // The first day of the month, shown as mm/yyyy.
  void escreverMesAno(int linha, int coluna, int ano, int mes);
  // Left-aligned: month-date format or text format.
  void escreverTextoMesAno(int linha, int coluna, const std::string& texto);
  void escreverTexto(int linha, int coluna, const std::string& texto);
  // A text cell in the general format, or in the text format "@" with
  // formatoTexto; right-aligned with direita, else left.
  void escreverTextoAlinhado(int linha, int coluna, const std::string& texto, bool direita, bool formatoTexto);

  // Widths of columns 0 to ultima from the longest text written in each.
  void ajustarColunas(int ultima);
  void ajustarColuna(int coluna);
  // One column's width in characters, as it stands.
  void definirLargura(int coluna, double largura);
  // Writes the file; throws plat::Exception (and removes the file) on failure.
  void fechar();

 private:
  void escrito(int coluna, std::size_t caracteres);
  // A text cell in format f; an empty text writes a blank cell.
  void escreverCelulaTexto(int linha, int coluna, const std::string& texto, lxw_format* f);
  void verificar(int resultado) const;

  std::string arquivo_;
  std::string pastaTemporaria_;
  std::string fonte_;
  double tamanhoFonte_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format *titulo_ = nullptr, *numero_ = nullptr, *mesAno_ = nullptr, *texto_ = nullptr;
  lxw_format* alinhados_[2][2] = {};  // [formatoTexto][direita], made when first used
  std::vector<std::size_t> larguras_;
};
