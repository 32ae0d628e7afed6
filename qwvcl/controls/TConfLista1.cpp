/*
 * Lets the user pick and order a table's columns in a list that works as a scratch copy. Carregar
 * builds the lines from CamposDef, and the buttons, keys and mouse then reorder or check those
 * lines without touching the table. Changes pass through mudou, which enables "&Aplicar" and
 * "&Restaurar". BitBtn1Click finds the field of a line again through posicaoDaLinha and writes the
 * order and flag back. eventFilter turns raw mouse events into the DragOver, DragDrop and EndDrag
 * calls, which share LinhaMarcada with the painted list.
 */
#include "qwvcl/controls/TConfLista1.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <algorithm>
#include <charconv>

#include "platform/base/Exception.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// The check list with the drop marker: a dotted focus rectangle one item
// high around the marked visible row, painted over the items.
class ListaMarcavel : public QListWidget {
 public:
  // Keeps a reference to the dialog's LinhaMarcada, not a copy, so marcar has nothing to pass on
  // and just asks for a repaint.
  ListaMarcavel(QWidget* pai, const int& linhaMarcada) : QListWidget(pai), marcada_(linhaMarcada) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    if (marcada_ < 0) return;
    QPainter p(viewport());
    QStyleOptionFocusRect o;
    o.initFrom(this);
    // The row counts from the top of the visible part, so scrolling plays no role here: row 2
    // gives a frame starting at y = 26.
    o.rect = QRect(1, marcada_ * TConfLista1::kAlturaItem, viewport()->width() - 1, TConfLista1::kAlturaItem);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
  }

 private:
  const int& marcada_;
};

// Pads the position with zeros to five digits, so 7 ends the line as "00007" and posicaoDaLinha
// can cut a fixed length.
std::string linhaDoCampo(const std::string& titulo, int posicao) {
  std::string numero = std::to_string(posicao);
  if (numero.size() < 5) numero.insert(0, 5 - numero.size(), '0');
  return titulo + std::string(76, ' ') + numero;
}

}  // namespace

TConfLista1::TConfLista1(QWidget* owner) : FormaDialogo(owner, "ConfLista1", 317, 260) {
  CheckListBox1 = new ListaMarcavel(this, LinhaMarcada);
  CheckListBox1->setGeometry(8, 18, 202, 199);
  // With scrolling per item the bar's value is a line index, which linhaEm adds to the visible
  // row. Scrolling per pixel would break that sum.
  CheckListBox1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  CheckListBox1->setUniformItemSizes(true);
  CheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Mouse events of an item view arrive at its viewport, so a filter on the list itself would miss
  // them.
  CheckListBox1->viewport()->installEventFilter(this);
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { mudou(); });
  Label1 = rotulo("&Colunas", 10, 3, CheckListBox1);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setArrowType(Qt::UpArrow);
  SpeedButton1->setGeometry(231, 42, 24, 34);
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setArrowType(Qt::DownArrow);
  SpeedButton2->setGeometry(272, 42, 24, 34);
  for (QToolButton* b : {SpeedButton1, SpeedButton2}) b->setToolTip(QString::fromUtf8("Modifica Posi\u00e7\u00e3o"));
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

  auto botao = [this](const char* texto, int x, int y, int largura) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setGeometry(x, y, largura, 25);
    // Without this a focused button would become the default one, and Enter would press it instead
    // of "&Aplicar".
    b->setAutoDefault(false);
    return b;
  };
  BitBtn3 = botao("Al&fab\u00e9tica", 224, 107, 80);
  BitBtn4 = botao("&Restaurar", 224, 158, 80);
  BitBtn1 = botao("&Aplicar", 25, 229, 75);
  BitBtn1->setDefault(true);
  BitBtn2 = botao("Ca&ncelar", 118, 229, 75);
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { Carregar(); });
  // BitBtn1Click throws when no line is checked. The exception must not travel through Qt's signal
  // code, so it is shown here and the dialog stays open.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    try {
      BitBtn1Click();
    } catch (const std::exception& e) {
      mostrarErro(e);
    }
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives -1 for a line shorter than five characters, and also when no number starts there, because
// from_chars then leaves n untouched. A line ending in "00012" gives 12.
int TConfLista1::posicaoDaLinha(const std::string& linha) {
  int n = -1;
  if (linha.size() >= 5) std::from_chars(linha.data() + linha.size() - 5, linha.data() + linha.size(), n);
  return n;
}

void TConfLista1::FormShow() {
  carregarLayout();
  Carregar();
}

// Makes one pass per order value and adds the fields that have it. Fields sharing an order follow
// each other by position: orders 1, 0, 1 list fields 1, 0, 2.
void TConfLista1::Carregar() {
  Aplicado = false;
  BitBtn1->setEnabled(false);
  BitBtn4->setEnabled(false);
  // Setting the check states below would emit itemChanged and enable the two buttons before the
  // user has changed anything.
  QSignalBlocker quieto(CheckListBox1);
  CheckListBox1->clear();
  CheckListBox1->setSortingEnabled(false);
  if (QWTable1) {
    QWDefCampos& campos = QWTable1->CamposDef;
    for (int o = 0; o < campos.Count(); ++o) {
      for (int i = 0; i < campos.Count(); ++i) {
        const QWDefineCampos& c = campos[i];
        const int ordem = ModoRelatorio ? c.getRelOrdem().Ordem : c.getConsOrdem().Ordem;
        const bool permite = ModoRelatorio ? c.getRelatorioPermite() : c.getConsultaPermite();
        if (ordem != o || !permite) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(linhaDoCampo(c.getTitulo(), i)), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The marker's painting and linhaEm both divide the list into rows of this height, so the
        // items must have it too.
        item->setSizeHint(QSize(0, kAlturaItem));
        const bool mostrado = ModoRelatorio ? c.getRelatorio() : c.getConsulta();
        item->setCheckState(mostrado ? Qt::Checked : Qt::Unchecked);
      }
    }
  }
  CheckListBox1->setFocus();
  LinhaMarcada = -1;
}

// Does not compare with the starting state: a line moved away and back still leaves both buttons
// enabled.
void TConfLista1::mudou() {
  BitBtn1->setEnabled(true);
  BitBtn4->setEnabled(true);
}

// `para` is the index after the line has been taken out: in A B C D, mover(1, 3) gives A C D B.
// The moved line stays current, so repeated clicks carry the same line on.
void TConfLista1::mover(int de, int para) {
  {
    QSignalBlocker quieto(CheckListBox1);
    QListWidgetItem* item = CheckListBox1->takeItem(de);
    CheckListBox1->insertItem(para, item);
    CheckListBox1->setCurrentRow(para);
  }
  mudou();
}

// Row 0, or -1 when no line is current, has nowhere to go and beeps.
void TConfLista1::SpeedButton1Click() {
  const int atual = CheckListBox1->currentRow();
  if (atual > 0)
    mover(atual, atual - 1);
  else
    Bip();
}

void TConfLista1::SpeedButton2Click() {
  const int atual = CheckListBox1->currentRow();
  if (atual >= 0 && atual < CheckListBox1->count() - 1)
    mover(atual, atual + 1);
  else
    Bip();
}

// Sorts by the whole line text. Equal titles are then decided by the zero-padded position, and the
// check marks travel with their items.
void TConfLista1::BitBtn3Click() {
  {
    QSignalBlocker quieto(CheckListBox1);
    CheckListBox1->sortItems();
    // Sorted once: later moves must stay possible.
    CheckListBox1->setSortingEnabled(false);
  }
  mudou();
  CheckListBox1->setFocus();
}

// The check for a marked line comes before the first write, so a refusal leaves the table as it
// was. Unchecked lines get an order too: a third line ending in "00007" gives field 7 the order 2.
void TConfLista1::BitBtn1Click() {
  bool algum = false;
  for (int j = 0; j < CheckListBox1->count(); ++j) algum = algum || CheckListBox1->item(j)->checkState() == Qt::Checked;
  if (!algum) throw plat::Exception("Lista deve ter pelo menos 1 coluna selecionada");
  Aplicado = true;
  for (int j = 0; j < CheckListBox1->count(); ++j) {
    const QListWidgetItem* item = CheckListBox1->item(j);
    const int i = posicaoDaLinha(item->text().toStdString());
    if (!QWTable1 || i < 0 || i >= QWTable1->CamposDef.Count()) continue;
    QWDefineCampos& c = QWTable1->CamposDef[i];
    const bool marcado = item->checkState() == Qt::Checked;
    if (ModoRelatorio) {
      c.setRelOrdem({j});
      c.setRelatorio(marcado);
    } else {
      c.setConsOrdem({j});
      c.setConsulta(marcado);
    }
  }
  accept();
}

// The base class sees the key first. Ctrl+Up and Ctrl+Down count only while the list has the
// focus, and true reports the key as used.
bool TConfLista1::FormKeyDown(int& tecla, TShiftState shift) {
  if (FormaDialogo::FormKeyDown(tecla, shift)) return true;
  namespace t = qwvcl::teclas;
  if (!(shift & ssCtrl) || (tecla != t::VK_UP && tecla != t::VK_DOWN) || !CheckListBox1->hasFocus()) return false;
  if (tecla == t::VK_UP)
    SpeedButton1Click();
  else
    SpeedButton2Click();
  return true;
}

int TConfLista1::linhaEm(int y) const { return y / kAlturaItem + CheckListBox1->verticalScrollBar()->value(); }

void TConfLista1::marcar(int linhaVisivel) {
  if (LinhaMarcada == linhaVisivel) return;
  LinhaMarcada = linhaVisivel;
  CheckListBox1->viewport()->update();
}

bool TConfLista1::CheckListBox1DragOver(int origem, int y) {
  const int alvo = linhaEm(y);
  const bool aceita = alvo >= 0 && alvo < CheckListBox1->count() && alvo != origem;
  // Stores the visible row rather than the line index, since the marker is painted in viewport
  // coordinates.
  marcar(aceita ? y / kAlturaItem : -1);
  return aceita;
}

void TConfLista1::CheckListBox1DragDrop(int origem, int y) {
  const int alvo = linhaEm(y);
  if (alvo < 0 || alvo >= CheckListBox1->count() || alvo == origem || origem < 0) {
    Bip();
    return;
  }
  // Dropped on a line above or further down, it lands just before that
  // line; on the next line, the two change places.
  mover(origem, alvo > origem + 1 ? alvo - 1 : alvo);
}

void TConfLista1::CheckListBox1EndDrag() { marcar(-1); }

bool TConfLista1::eventFilter(QObject* alvo, QEvent* evento) {
  if (alvo == CheckListBox1->viewport()) {
    switch (evento->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(evento);
        if (m->button() == Qt::LeftButton) {
          // A press on empty space gives row -1, which keeps the moves that follow from starting a
          // drag. The press itself still goes on to the list.
          arrastada_ = CheckListBox1->indexAt(m->pos()).row();
          inicioArrasto_ = m->pos();
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(evento);
        if (arrastada_ < 0 || !(m->buttons() & Qt::LeftButton)) break;
        // Small movements during a click do not count as a drag. Once past the distance, the drag
        // goes on even if the mouse returns to its start.
        if (!arrastando_ && (m->pos() - inicioArrasto_).manhattanLength() < QApplication::startDragDistance()) break;
        arrastando_ = true;
        CheckListBox1DragOver(arrastada_, m->pos().y());
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(evento);
        const bool soltou = arrastando_;
        const int origem = arrastada_;
        // The drag state is cleared before the drop is handled, with the source line kept in a
        // local copy. A release without a drag passes on, so a plain click can still check a line.
        arrastando_ = false;
        arrastada_ = -1;
        if (soltou) {
          CheckListBox1DragDrop(origem, m->pos().y());
          CheckListBox1EndDrag();
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return FormaDialogo::eventFilter(alvo, evento);
}

// Edits not applied live just in these lines, so emptying the list discards them; FormShow fills
// it again.
void TConfLista1::FormClose() {
  {
    QSignalBlocker quieto(CheckListBox1);
    CheckListBox1->clear();
  }
  salvarLayout();
}
