#pragma once
// The saved filter and highlight expressions of a table: a list the user
// picks from, writes, adds to and deletes from, over the engine table
// SVCFILDE of the main folder ("SVCFILDE.QD", one file shared by all users).
// An entry's NomeF is the entry key: the table component's name, its owner's
// name and "FILTRO" or "DESTAQUE". A list line is the expression ("*" when
// empty), 300 blanks and the entry's Codigo in five digits. An entry's
// expression is written each time its box is left, once the engine's checker
// accepts it.
//
// Use: set TabelaFiltro, ChaveNome and the caption; exec(); read
// ExpressaoEscolhida (empty: none). Main thread only.
#include <functional>
#include <string>

#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The table of SVCFILDE.
class TabelaFiltrosSalvos : public QWTable {
 public:
  TabelaFiltrosSalvos();
};

class TEsFilDest1 : public FormaDialogo {
 public:
  explicit TEsFilDest1(QWidget* owner = nullptr);

  QListWidget* ListBox1;
  QPushButton* BitBtn1;  // "&Transferir"
  QPushButton* BitBtn2;  // "Ca&ncelar"
  QPushButton* BitBtn3;  // "&Incluir"
  QPushButton* BitBtn4;  // "&Eliminar"
  QPlainTextEdit* Memo1;
  TabelaFiltrosSalvos TB1;
  QWDataSource DS1{"DS1", "EsFilDest1"};

  std::string ExpressaoEscolhida;
  std::string ChaveNome;
  std::string Brancos;
  std::string CodigoAtual;
  QWTable* TabelaFiltro = nullptr;  // not owned

  void CarregaLista();
  void ListBox1Click();
  // Writes the box into the selected entry; raises "'<expression>' :<reason>"
  // for an expression the checker refuses (nothing written).
  void Memo1Exit();
  void BitBtn1Click();  // transfer and close
  void BitBtn3Click();  // new empty entry
  void BitBtn4Click();  // delete the selected entry, with confirmation

  // The expression of a line ("*" gives empty) and its entry's code.
  static std::string expressaoDaLinha(const std::string& linha);
  static int codigoDaLinha(const std::string& linha);

 protected:
  void FormShow() override;
  void FormClose() override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  // Leaves DS1 on the one entry of the code; false when not exactly one.
  bool posicionarCodigo(int codigo);
  // With DS1 open on the entry selected in the list, runs acao when that
  // entry is still there; DS1 is closed on every way out. False when nothing
  // is selected.
  bool noSelecionado(const std::function<void()>& acao);
};
