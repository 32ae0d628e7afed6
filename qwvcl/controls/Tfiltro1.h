#pragma once
// The filter and highlight dialog of a list: the user writes an expression,
// helped by the table's field names and the operators (a double-click
// appends one), and applies it to the data source as its filter or its
// highlight. "&Edição" picks a saved expression of the table (TEsFilDest1);
// "&Incluir Atual" saves the current one at the end of the table's list.
// Expressions are the user's own typing for their own view; the engine's
// checker decides what they may hold.
//
// Use: set the caption, QWDS, Memo1's starting expression and ModoFiltro;
// exec(); read Aplicado. Main thread only.
#include <string>

#include "qwvcl/controls/FormaDialogo.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWDataSource;

class Tfiltro1 : public FormaDialogo {
 public:
  explicit Tfiltro1(QWidget* owner = nullptr);

  QListWidget* ListBox1;  // field names, sorted
  QLabel* Label2;
  QListWidget* ListBox2;  // operators
  QLabel* Label3;
  QPlainTextEdit* Memo1;  // the expression
  QLabel* Label1;
  QPushButton* BitBtn1;  // "&Aplicar"
  QPushButton* BitBtn2;  // "&Limpar"
  QPushButton* BitBtn3;  // "&Fechar"
  QPushButton* BitBtn4;  // "&Edição"
  QPushButton* BitBtn5;  // "&Incluir Atual"

  bool Aplicado = false;
  bool ModoFiltro = true;        // false: highlight
  QWDataSource* QWDS = nullptr;  // not owned

  void ListBox1DblClick(int linha);
  void ListBox2DblClick(int linha);
  // Applies the expression and closes; the data source's refusal is raised
  // again with the box focused and the dialog open.
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn4Click();
  // Raises "'<expression>' :<reason>" for an expression the checker refuses.
  void BitBtn5Click();
  // The entry key of the data source's table in this mode.
  std::string chaveNome() const;
  std::string expressao() const;

 protected:
  void FormShow() override;
  void FormClose() override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  void definirExpressao(const std::string& texto);
};
