#include "qwvcl/controls/TTrCampos1.h"

#include <QCursor>
#include <QDrag>
#include <QEvent>
#include <QListWidget>
#include <QMimeData>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "qwvcl/controls/QWCheckBox.h"
#include "qwvcl/controls/QWComboBox.h"
#include "qwvcl/controls/QWEdit.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWLabel.h"
#include "qwvcl/controls/QWMemo.h"
#include "qwvcl/controls/QWRadioGroup.h"
#include "qwvcl/controls/QWSpeedButton.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Substr.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// The list whose drag, wherever it ends, is a drop of the palette.
class ListaCampos : public QListWidget {
 public:
  explicit ListaCampos(TTrCampos1* paleta) : QListWidget(paleta), paleta_(paleta) {}

 protected:
  void startDrag(Qt::DropActions acoes) override {
    auto* dados = new QMimeData;
    QStringList nomes;
    for (QListWidgetItem* item : selectedItems()) nomes << item->text();
    dados->setText(nomes.join(QLatin1Char('\n')));
    QPointer<TTrCampos1> paleta(paleta_);
    auto* arraste = new QDrag(this);
    arraste->setMimeData(dados);
    arraste->exec(acoes, Qt::CopyAction);
    if (!paleta) return;
    try {
      paleta->ListBox1EndDrag(QCursor::pos());
    } catch (const std::exception& e) {
      try {
        TraduzMensagens(e.what());
      } catch (const std::exception&) {
        // A final error is logged by TraduzMensagens; nothing may leave a
        // Qt event handler.
      }
    }
  }

 private:
  TTrCampos1* paleta_;
};

// The container as the data source sees a control of its owner form, so that
// its position is the data source's LeftReal and TopReal, like any control's.
class BaseComoControle : public QWControle {
 public:
  BaseComoControle(const QWidget& form, const QWidget& base) : form_(form), base_(base) {}
  ClasseControle Classe() const override { return ClasseControle::Outro; }
  void SetEnabled(bool) override {}
  bool Enabled() const override { return true; }
  bool Focused() const override { return false; }
  void SetFocus() override {}
  int Left() const override { return base_.mapTo(&form_, QPoint(0, 0)).x(); }
  int Top() const override { return base_.mapTo(&form_, QPoint(0, 0)).y(); }

 private:
  const QWidget& form_;
  const QWidget& base_;
};

// The first field of the table with that display name.
QWDefineCampos* campoDeNome(QWTable& tabela, const std::string& nome) {
  for (int i = 0; i < tabela.CamposDef.Count(); ++i)
    if (tabela.CamposDef[i].getDisplayName() == nome) return &tabela.CamposDef[i];
  return nullptr;
}

// An edit as wide as the field in the list views: 8 pixels a character, one
// more character below 5, never 0.
int larguraEdicao(QWDefineCampos& campo) {
  int w = campo.getTamanhoNaConsulta();
  if (w < 5) ++w;
  w *= 8;
  return w == 0 ? 16 : w;
}

enum Tipo { kLabel, kEdit, kCheckBox, kComboBox, kRadioGroup, kMemo, kSpeedButton, kTipos };
constexpr std::array<const char*, kTipos> kPrefixos = {"QWLabel",      "QWEdit", "QWCheckBox",   "QWComboBox",
                                                       "QWRadioGroup", "QWMemo", "QWSpeedButton"};

// One drop: where the next control goes, and each kind's name counter.
class Colocacao {
 public:
  Colocacao(QWDataSource& ds, QWFormulario& form, QWidget& base, int x, int y)
      : ds_(ds), form_(form), base_(base), x_(x), y_(y) {
    contadores_.fill(1);
  }

  // The controls of one field, top to bottom.
  void criar(QWDefineCampos& campo) {
    const std::string nome = campo.getDisplayName();
    const int elementos = std::max(campo.getElementos(), 1);
    const bool titulo = !campo.getTitulo().empty();
    if (campo.getTipo() == qwHiperTexto) {
      if (titulo) rotulo(nome, 0);
      auto* memo = controle<QWMemo>(kMemo);
      memo->clear();
      memo->move(x_, y_);
      memo->resize(150, 70);
      memo->QWDS = &ds_;
      memo->SetCampo(nome);
      y_ += memo->height() + 10;
      return;
    }
    const std::vector<std::string>& opcoes = campo.getOpcoes();
    const std::string tipo = opcoes.empty() ? std::string() : opcoes[0];
    if (campo.getTipo() == qwCaractere && tipo != "Check" && tipo != "Combo" && tipo != "Radio") return;
    for (int e = 0; e < elementos; ++e) {
      if (campo.getTipo() == qwCaractere && tipo == "Radio") {
        auto* grupo = controle<QWRadioGroup>(kRadioGroup);
        grupo->move(x_, y_);
        vincular(*grupo, nome, e);
        const int altura = ((static_cast<int>(opcoes.size()) - 1) / 2) * 20 + 10;
        grupo->resize(grupo->width(), altura);
        y_ += altura + 5;
        continue;
      }
      if (campo.getTipo() == qwCaractere && tipo == "Check") {
        auto* caixa = controle<QWCheckBox>(kCheckBox);
        caixa->move(x_, y_);
        vincular(*caixa, nome, e);
      } else if (campo.getTipo() == qwCaractere) {
        if (titulo) rotulo(nome, e);
        auto* combo = controle<QWComboBox>(kComboBox);
        combo->move(x_, y_);
        vincular(*combo, nome, e);
      } else {
        if (titulo) rotulo(nome, e);
        linhaEdicao(campo, nome, e);
      }
      y_ += 20;
      if (e == elementos - 1) y_ += 5;
    }
  }

  // Qt sizes nothing by itself outside a layout: once the captions and
  // items are in, the controls the layout gives no size to take their own.
  void ajustarTamanhos() {
    for (const QPointer<QWidget>& w : semTamanho_) {
      if (!w) continue;
      if (qobject_cast<QWRadioGroup*>(w.data()))
        w->resize(w->sizeHint().width(), w->height());
      else
        w->adjustSize();
    }
  }

 private:
  // A new control of the kind, named and shown inside the container; the
  // owner form lists it among its components.
  template <class C>
  C* controle(Tipo tipo) {
    auto* c = new C(&form_, &base_);  // owned by its Qt parent, the container
    c->Name = proximoNome(tipo);
    c->setObjectName(QString::fromStdString(c->Name));
    c->show();
    if (tipo != kEdit && tipo != kMemo) semTamanho_.emplace_back(c);
    return c;
  }

  // The kind's prefix and counter, the counter raised while a component of
  // the form bears that name. The counter stays, so the next control of the
  // kind tries the name just given first.
  std::string proximoNome(Tipo tipo) {
    for (;;) {
      const std::string nome = kPrefixos[tipo] + std::to_string(contadores_[tipo]);
      if (!nomeEmUso(nome)) return nome;
      ++contadores_[tipo];
    }
  }

  bool nomeEmUso(const std::string& nome) const {
    for (QWControle* c : form_.Components())
      if (c->Name == nome) return true;
    const QString qnome = QString::fromStdString(nome);
    for (const QObject* o : form_.findChildren<QObject*>())
      if (o->objectName() == qnome) return true;
    return false;
  }

  void vincular(QWVinculoControle& c, const std::string& campo, int elemento) {
    c.QWDS = &ds_;
    c.SetCampo(campo);
    c.SetElemento(elemento);
  }

  void rotulo(const std::string& campo, int elemento) {
    auto* r = controle<QWLabel>(kLabel);
    r->move(x_, y_);
    vincular(*r, campo, elemento);
    y_ += 15;
  }

  // The edit, and for a lookup field its button and one display per return
  // field of the lookup table, on the same row.
  void linhaEdicao(QWDefineCampos& campo, const std::string& nome, int elemento) {
    auto* edit = controle<QWEdit>(kEdit);
    edit->clear();
    edit->setGeometry(x_, y_, larguraEdicao(campo), edit->sizeHint().height());
    vincular(*edit, nome, elemento);
    if (!campo.getLKTabela() || campo.getLKCampo().empty() || campo.getLKCamposRetorno().empty()) return;

    auto* botao = new QWSpeedButton(&base_);
    const std::string nomeBotao = proximoNome(kSpeedButton);
    botao->setObjectName(QString::fromStdString(nomeBotao));
    botao->setGeometry(x_ + edit->width() + 1, y_, botao->sizeHint().width(), botao->height());
    botao->show();
    botao->QWEditLK = edit;
    edit->SetQWLKBotao(botao);

    int direita = botao->x() + botao->width();
    auto* lk = dynamic_cast<QWTable*>(campo.getLKTabela());
    bool mais = true;
    for (int n = 0; mais; ++n) {
      const std::string retorno = DesmStr(campo.getLKCamposRetorno(), n, mais);
      QWDefineCampos* daLK = lk ? campoDeNome(*lk, retorno) : nullptr;
      if (!daLK) continue;  // still counts in n
      auto* mostra = controle<QWEdit>(kEdit);
      mostra->clear();
      mostra->setGeometry(direita + 1, y_, larguraEdicao(*daLK), edit->height());
      vincular(*mostra, nome, 0);
      mostra->SetQWLKCampo(n + 1);
      direita = mostra->x() + mostra->width();
    }
  }

  QWDataSource& ds_;
  QWFormulario& form_;
  QWidget& base_;
  int x_, y_;
  std::array<int, kTipos> contadores_;
  std::vector<QPointer<QWidget>> semTamanho_;
};

}  // namespace

TTrCampos1::TTrCampos1()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TrCampos1"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Add Campos/Form"));
  QFont fonte(QStringLiteral("MS Sans Serif"));
  fonte.setPixelSize(11);
  setFont(fonte);
  // The designed place is the frame's, as a window's move gives it, so the
  // title bar is on the screen; the size is the client area's.
  resize(120, 411);
  move(525, 2);

  ListBox1 = new ListaCampos(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setDragEnabled(true);
  ListBox1->setDragDropMode(QAbstractItemView::DragOnly);
  ListBox1->setUniformItemSizes(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListBox1);
}

void TTrCampos1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) close();
}

void TTrCampos1::ListBox1EndDrag(const QPoint& tela) {
  const int X = tela.x(), Y = tela.y();
  const QRect janela = frameGeometry();
  if (janela.left() <= X && X <= janela.left() + janela.width() && janela.top() <= Y &&
      Y <= janela.top() + janela.height())
    return;

  if (!DataSourcePaleta || !ControleBase || !DataSourcePaleta->getTabela()) return;
  QWDataSource& ds = *DataSourcePaleta;
  // The controls are named against the owner form's components and belong
  // to it, so the container must be that form or inside it.
  auto* form = dynamic_cast<QWFormulario*>(ds.getFormularioDono());
  QWidget& base = *ControleBase;
  if (!form || (&base != form && !form->isAncestorOf(&base))) return;
  const BaseComoControle comoControle(*form, base);
  const int BL = ds.LeftReal(comoControle), BT = ds.TopReal(comoControle);
  if (!(BL < X && X < BL + base.width() && BT < Y && Y < BT + base.height())) return;

  Colocacao colocacao(ds, *form, base, X - BL, std::max(Y - BT - 20, 1));
  QWTable& tabela = *ds.getTabela();
  for (int i = 0; i < ListBox1->count(); ++i) {
    QListWidgetItem* item = ListBox1->item(i);
    if (!item->isSelected()) continue;
    item->setSelected(false);
    if (QWDefineCampos* campo = campoDeNome(tabela, item->text().toStdString())) colocacao.criar(*campo);
  }
  ds.Ajusta_Titulos(*form);
  colocacao.ajustarTamanhos();
  if (form->DesignerModified) form->DesignerModified();
}
