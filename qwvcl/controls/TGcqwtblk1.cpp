/*
 * Shows the tables a field can be linked to and offers, for the selected one, the fields and
 * indexes that fit the link. FormShow fills the list, preselects the table held in TabelaLK and
 * calls ListBox1Click, which recomputes the three boxes and writes the selection back to TabelaLK.
 * The same method then follows the selection changes made by the user. TabelaEditada and
 * PosicaoCampo must be set before the dialog is shown, because the captions and the type
 * comparison read the field through them.
 */
#include "qwvcl/controls/TGcqwtblk1.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>

#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// The table pointer is kept in the list item itself, so sorting the lines cannot part a caption
// from its table.
constexpr int kPapelTabela = Qt::UserRole + 1;

// Editable, so that a box can hold text that is not among its candidates; NoInsert keeps Enter
// from adding that text to the list.
QComboBox* combo(QWidget* pai, int x, int y) {
  auto* c = new QComboBox(pai);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setGeometry(x, y, 165, 21);
  return c;
}

// New items, sorted, keeping the typed text.
void preencher(QComboBox* c, const QStringList& itens) {
  // clear() drops the edit text and adding items to an empty box selects the first one, so the
  // text is saved before and put back last.
  const QString texto = c->currentText();
  c->clear();
  QStringList ordenados = itens;
  ordenados.sort();
  c->addItems(ordenados);
  c->setEditText(texto);
}

}  // namespace

TGcqwtblk1::TGcqwtblk1(QWidget* owner) : FormaDialogo(owner, "TGcqwtblk1", 472, 300) {
  setWindowTitle(QStringLiteral("Campos com LINK (LK) de outra tabela QWTable"));
  Label1 = new QLabel(this);
  Label1->move(8, 8);
  Label2 = new QLabel(this);
  Label2->move(8, 24);
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(8, 72, 287, 190);
  ListBox1->setSortingEnabled(true);
  Label3 = new QLabel(QStringLiteral("Tabelas para Lin&k"), this);
  Label3->move(8, 56);
  Label3->setBuddy(ListBox1);
  ComboBox1 = combo(this, 304, 90);
  ComboBox2 = combo(this, 304, 164);
  ComboBox3 = combo(this, 304, 240);
  Label4 = new QLabel(QStringLiteral("Campo de &Liga\u00e7\u00e3o"), this);
  Label4->move(304, 73);
  Label4->setBuddy(ComboBox1);
  Label5 = new QLabel(QStringLiteral("Campo(s) de &Retorno"), this);
  Label5->move(304, 148);
  Label5->setBuddy(ComboBox2);
  Label6 = new QLabel(QStringLiteral("&Indice para Consulta"), this);
  Label6->move(304, 223);
  Label6->setBuddy(ComboBox3);
  for (QLabel* l : {Label3, Label4, Label5, Label6}) l->adjustSize();
  Button1 = new QPushButton(QStringLiteral("&Transferir"), this);
  Button1->setGeometry(10, 272, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("&Cancelar"), this);
  Button2->setGeometry(168, 272, 75, 25);
  Button3 = new QPushButton(QStringLiteral("Lim&par"), this);
  Button3->setGeometry(89, 272, 75, 25);

  connect(Button1, &QPushButton::clicked, this, [this] {
    Transferiu = true;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    Transferiu = false;
    reject();
  });
  connect(Button3, &QPushButton::clicked, this, seguro(&TGcqwtblk1::Button3Click));
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, seguro(&TGcqwtblk1::ListBox1Click));
}

QWTable* TGcqwtblk1::TabelaDaLinha(int linha) const {
  // The pointer was stored from a QWTable*, so it must come back as exactly that type; linha has
  // to be an existing row.
  return static_cast<QWTable*>(ListBox1->item(linha)->data(kPapelTabela).value<void*>());
}

void TGcqwtblk1::FormShow() {
  Transferiu = false;
  Label1->setText(QString::fromStdString("Tabela Atual: " + TabelaEditada->Name() + " - " + TabelaEditada->NomeOpcao));
  Label2->setText(QString::fromStdString("Campo: " + TabelaEditada->CamposDef[PosicaoCampo].getDisplayName()));
  Label1->adjustSize();
  Label2->adjustSize();
  // Changing the list would otherwise run ListBox1Click, which sets TabelaLK to null while nothing
  // is selected, and the loop below still has to compare against it.
  const QSignalBlocker bloqueio(ListBox1);
  ListBox1->clear();
  QListWidgetItem* escolhido = nullptr;
  for (QWTable* t : QWTable::TabelasComDono()) {
    if (t == TabelaEditada) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(t->NomeOpcao + " - " + t->Name()));
    item->setData(kPapelTabela, QVariant::fromValue(static_cast<void*>(t)));
    ListBox1->addItem(item);
    if (static_cast<QWBaseTable*>(t) == TabelaLK) escolhido = item;
  }
  ListBox1->setCurrentItem(escolhido);
  if (escolhido == nullptr) ListBox1->clearSelection();
  // Signals are blocked here, so the boxes are filled by a direct call. When no line matched, this
  // call empties the texts and leaves TabelaLK null.
  ListBox1Click();
  ListBox1->setFocus();
}

void TGcqwtblk1::ListBox1Click() {
  const QList<QListWidgetItem*> sel = ListBox1->selectedItems();
  if (sel.isEmpty()) {
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) {
      c->clear();
      c->setEditText({});
    }
    TabelaLK = nullptr;
    return;
  }
  QWTable* lk = TabelaDaLinha(ListBox1->row(sel.first()));
  TabelaLK = lk;
  const QWTiposCampos tipo = TabelaEditada->CamposDef[PosicaoCampo].getTipo();

  // Link field: the key field and every single-field index, of the same type.
  QStringList ligacao;
  // An unknown field name gives a negative position and is rejected before it is used as a
  // subscript.
  auto doTipo = [&](const std::string& nome) {
    const int p = lk->CamposDef.getPosicaoCampo(nome);
    return p >= 0 && lk->CamposDef[p].getTipo() == tipo;
  };
  if (!lk->getCampoChave().empty() && doTipo(lk->getCampoChave()))
    ligacao << QString::fromStdString(lk->getCampoChave());
  for (int i = 0; i < lk->IndicesDef.Count(); ++i) {
    const std::string& campos = lk->IndicesDef[i].getCampos();
    // doTipo has already proved that the name exists, so the position looked up for the display
    // name is valid.
    if (CountStr(campos) <= 1 && doTipo(campos))
      ligacao << QString::fromStdString(lk->CamposDef[lk->CamposDef.getPosicaoCampo(campos)].getDisplayName());
  }
  preencher(ComboBox1, ligacao);

  QStringList retorno;
  for (int i = 0; i < lk->CamposDef.Count(); ++i) {
    const QWTiposCampos t = lk->CamposDef[i].getTipo();
    // Character and hypertext fields are not offered, but a text already in the box stays even
    // when no item matches it.
    if (t != qwCaractere && t != qwHiperTexto) retorno << QString::fromStdString(lk->CamposDef[i].getDisplayName());
  }
  preencher(ComboBox2, retorno);

  QStringList indices;
  for (int i = 0; i < lk->IndicesDef.Count(); ++i)
    indices << QString::fromStdString(lk->IndicesDef[i].getDisplayName());
  if (!lk->getCampoChave().empty()) indices << QString::fromStdString(lk->getCampoChave());
  preencher(ComboBox3, indices);
}

void TGcqwtblk1::Button3Click() {
  Transferiu = true;
  // The list keeps its selection, so no signal runs ListBox1Click and TabelaLK has to be nulled
  // here.
  TabelaLK = nullptr;
  for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) c->setEditText({});
  accept();
}
