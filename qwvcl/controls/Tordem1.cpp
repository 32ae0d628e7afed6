/*
 * Lists the table's non-automatic indices plus one last line for the record order, and turns the
 * picked line into the data source's index name. A line carries no data but its text: FormActivate
 * writes it and BitBtn1Click compares it again with the key field's name or kGravacao, so both
 * must keep the same rule for that last line. The button and the double-click share one path,
 * which shows whatever BitBtn1Click raises and leaves the dialog open.
 */
#include "qwvcl/controls/Tordem1.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/base/Exception.h"
#include "qwvcl/controls/IndiceAutomatico.h"
#include "qwvcl/recordengine/QWDataSource.h"

namespace {
const char* const kGravacao = "(Grava\u00e7\u00e3o)";
}

Tordem1::Tordem1(QWidget* owner) : FormaDialogo(owner, "ordem1", 261, 190) {
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(7, 21, 244, 134);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  Label1 = rotulo("Campos p/&Ordem", 7, 5, ListBox1);
  BitBtn1 = new QPushButton(QStringLiteral("&Aplicar"), this);
  BitBtn1->setGeometry(55, 161, 72, 26);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("&Fechar"), this);
  BitBtn2->setGeometry(134, 161, 72, 26);
  BitBtn2->setAutoDefault(false);
  setWindowTitle(QStringLiteral("Ordem"));
  // Qt does not support exceptions leaving a slot, so what BitBtn1Click raises again is shown
  // here.
  auto aplicar = [this] {
    try {
      BitBtn1Click();
    } catch (const std::exception& e) {
      mostrarErro(e);
    }
  };
  connect(BitBtn1, &QPushButton::clicked, this, aplicar);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, aplicar);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

bool Tordem1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return FormaDialogo::event(e);
}

void Tordem1::FormShow() {
  carregarLayout();
  // Offscreen and under some window managers the activation never comes.
  if (ListBox1->count() == 0) FormActivate();
}

void Tordem1::FormActivate() {
  ListBox1->clear();
  // Stays -1 while no line matches the index in force; the first line is then selected, so a
  // filled list has a current row.
  int atual = -1;
  if (QWTable* t = QWDS ? QWDS->getTabela() : nullptr) {
    const std::string emVigor = qwvcl::indiceEmVigor(*QWDS);
    for (int i = 0; i < t->IndicesDef.Count(); ++i) {
      if (qwvcl::ehIndiceAutomatico(*t, t->IndicesDef[i])) continue;
      const std::string& nome = t->IndicesDef[i].getNome();
      ListBox1->addItem(QString::fromStdString(nome));
      if (nome == emVigor) atual = ListBox1->count() - 1;
    }
    const std::string& chave = t->getCampoChave();
    ListBox1->addItem(QString::fromUtf8(chave.empty() ? kGravacao : chave.c_str()));
    if (emVigor.empty()) atual = ListBox1->count() - 1;
  }
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(atual < 0 ? 0 : atual);
  ListBox1->setFocus();
}

void Tordem1::BitBtn1Click() {
  try {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item || !QWDS || !QWDS->getTabela()) throw plat::Exception("Escolha um campo para ordem");
    const std::string linha = item->text().toStdString();
    const std::string& chave = QWDS->getTabela()->getCampoChave();
    // An empty index name means record order, the counterpart of the emVigor.empty() test in
    // FormActivate.
    const bool gravacao = (!chave.empty() && linha == chave) || linha == kGravacao;
    QWDS->SetIndiceNome(gravacao ? std::string() : linha);
  } catch (...) {
    ListBox1->setFocus();
    throw;
  }
  accept();
}

void Tordem1::FormClose() { salvarLayout(); }
