#pragma once
// The dialog in which the user chooses and orders the fields of an Excel
// export. It offers the fields of the exported table that list views may
// show, and keeps the last confirmed choice per table and user in the
// engine table SVXCEL of the main folder (one record per chosen field, in
// column order, under the key ChaveID = the table's component name followed
// by its owner's).
//
// Use: set dataSource (and colunas, the caller's field names, or nullptr),
// call ShowModal, read confirmado, take obterColunas. Main thread only.

#include <QDialog>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

class QFrame;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

class TSelColExcel1 : public QDialog {
 public:
  explicit TSelColExcel1(QWidget* owner = nullptr);
  ~TSelColExcel1() override;

  QListWidget* CheckListBox1;  // one item per offered field; checked = exported
  QFrame* Panel2;
  QToolButton* SpeedButton1;  // up
  QToolButton* SpeedButton2;  // down
  QPushButton* BitBtn1;       // "&Marcar Todos"
  QPushButton* BitBtn2;       // "&Limpar Seleção"
  QPushButton* BitBtn3;       // "&Cancelar"
  QPushButton* BitBtn4;       // "&Exportar"
  QWTable TBConfExcel{"TBConfExcel", "SelColExcel1"};
  QWDataSource DSExcel1{"DSExcel1", "SelColExcel1"};

  std::string chave;
  bool alterado = false;
  bool confirmado = false;
  QWDataSource* dataSource = nullptr;           // not owned
  std::vector<std::string>* colunas = nullptr;  // not owned, may be null

  // Builds the list and shows the dialog modally. The list's failures ("Nenhuma
  // tabela informada para exportação.", the engine's) are raised before the
  // dialog shows.
  int ShowModal();
  // The names of the checked items in their displayed order.
  void obterColunas(std::vector<std::string>& lista) const;
  // Rewrites the saved choice of chave with the checked items of lista: the
  // stored records reused in order, missing ones appended, surplus deleted.
  void salvarSelecao(QListWidget* lista);
  // Builds the list; comoEventoShow also restores the saved layout.
  void FormShow(bool comoEventoShow);

 protected:
  void done(int resultado) override;

 private:
  void adicionar(const std::string& nome, bool marcado);
  bool contem(const std::string& nome) const;
  bool algumMarcado() const;
  void marcarTodos(bool marcado);
  void CheckListBox1ClickCheck();
  void mover(int direcao);
  void BitBtn4Click();
  void abrirEscolhaSalva(bool somenteLeitura);
};

// The choice for the report engine's spreadsheet export
// (JanelasRelatorio::colunasExcel): the dialog on `dataSource` with the
// caller's `colunas`; false when the user gave up, else the chosen names in
// `escolhidas`.
bool escolherColunasExcel(QWDataSource& dataSource, std::vector<std::string>* colunas,
                          std::vector<std::string>& escolhidas);
