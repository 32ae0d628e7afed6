#pragma once
// The structure editor of one table: every field definition of CamposDef as
// a row of a 29-column grid, one column per property. Properties are typed
// into the cells or chosen in small dialogs (type and digit kind lists, the
// option lines, the lookup link, the list and report columns); fields are
// added, inserted and deleted; "&Salva Estrutura" writes the record layout
// into a header file (EstruturaCabecalho.h). Every change goes straight into
// the table's definitions through their checking setters.
//
// A non-modal window that deletes itself when closed; QWTable::AbreEdicao
// opens it (the opener is installed by qwvcl::ui::initialiseApplication).
// There is no form designer here, so nothing is told of the changes. Main
// thread only; the table must outlive the window.
#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWTable;
class TStringGrid;

class TGCQWT : public QWidget {
  Q_OBJECT

 public:
  static constexpr int NumColunas = 29;

  TGCQWT(QWidget* owner, QWTable& tabela);

  QWidget* Panel1;
  QWidget* Panel2;
  QWidget* Panel3;
  TStringGrid* SG;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* SpeedButton1;  // "&Adiciona"
  QPushButton* SpeedButton2;  // "&Elimina"
  QPushButton* SpeedButton3;  // "&Insere"
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* SpeedButton4;  // "A&tualizar"
  QPushButton* SpeedButton5;  // "&Salva Estrutura"
  QPushButton* SpeedButton6;  // "&Fechar"
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* Edit1;

  QWTable* TabelaEditada;  // not owned
  // The last text the cell editor reported; "?" right after it opened.
  std::string TextoEdicao = "?";
  // The layout changed since the last save of the header.
  bool EstruturaAlterada = false;

  // Row r ≥ 1 shows field r - 1.
  void PreencheGrade();
  // Whether typing into cells is on (decided when a cell is selected).
  bool EdicaoLigada() const { return edicao_; }
  // Whether the cell may be typed into / is drawn grey (the property does
  // not apply to the field's type).
  bool PodeEditar(int col, int row) const;
  bool Cinza(int col, int row) const;

  // The cell editor: opens on the current cell when it may be typed into
  // (false otherwise); its text reports go to TextoEditado; closing it
  // sends the closing report.
  bool AbreEditor(const QString& inicial = {});
  QLineEdit* Editor() const;
  void FechaEditor();
  // A report of the editor's text for a cell: applies the row when the
  // report repeats the previous one (the closing report).
  void TextoEditado(int col, int row, const std::string& texto);
  // Writes the row's typed cells into the field through the setters; a
  // refusal beeps and is shown; the grid is filled again in any case.
  void AplicaLinha(int row);

  // F2 or Enter on the grid: the current column's dialog. True when the
  // column has one (the key is then consumed).
  bool AbreDialogo();

  void SpeedButton1Click();  // add
  void SpeedButton3Click();  // insert before the current row
  void SpeedButton2Click();  // delete the current row, after asking
  // Asks for the file (plat::ui::saveFileName) and writes the header; true
  // when written.
  bool SalvaEstrutura();

  // The record size over all fields (size in record × max(Elementos, 1)).
  int TamanhoRegistro() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class GradeEstrutura;
  void desenharCelula(QPainter& p, int col, int row, const QRect& r, bool fixa, bool focada);
  void listaEscolha(bool tipos);
  void opcoes();
  void confLista(bool relatorio);
  void link();
  void atualizarDescricao(int col, int row);

  bool edicao_ = true;
};
