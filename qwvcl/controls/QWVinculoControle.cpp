/*
 * Ties a Qt widget to a field of a data source and runs the shared steps of focus, keys and
 * editing. Focus events and keys run inside protegido, which turns exceptions into messages, and
 * go on to the virtual DoEnter, DoExit, KeyDown and KeyPress. The derived control passes its own
 * reading, storing and showing steps to mudar and sair as functions. The flags Saindo,
 * devolvendoFoco_ and recarregando_ keep a focus move or a reload made by this code from being
 * taken for an action of the user.
 */
#include "qwvcl/controls/QWVinculoControle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/Strings.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/EAbort.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Substr.h"

namespace {

// The page control of a control placed directly on one of its pages.
QTabWidget* controleDePaginas(const QWidget& w, QWidget** pagina) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the chain is control, page, stack,
  // tab widget. A control inside a panel on the page breaks the chain and gives null, and pagina
  // is then left untouched.
  QWidget* p = w.parentWidget();
  if (!p) return nullptr;
  auto* pilha = qobject_cast<QStackedWidget*>(p->parentWidget());
  if (!pilha) return nullptr;
  auto* abas = qobject_cast<QTabWidget*>(pilha->parentWidget());
  if (abas && pagina) *pagina = p;
  return abas;
}

}  // namespace

QWVinculoControle::QWVinculoControle(QWFormulario* dono) : dono_(dono) {
  // The derived part does not exist yet, so registrar may keep the pointer but must not call the
  // pure virtual methods.
  if (dono_) dono_->registrar(this);
}

QWidget* QWVinculoControle::paiPadrao(QWFormulario* dono, QWidget* pai) {
  return pai ? pai : static_cast<QWidget*>(dono);
}

QWVinculoControle::~QWVinculoControle() {
  if (dono_) dono_->desregistrar(this);
}

void QWVinculoControle::SetTabStop(bool v) {
  // Without a tab stop a control still takes the focus on a click.
  widget().setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

// StrongFocus contains the TabFocus bit and ClickFocus does not, so this reads back what
// SetTabStop wrote.
bool QWVinculoControle::TabStop() const { return widget().focusPolicy() & Qt::TabFocus; }

void QWVinculoControle::SetCor(uint32_t cor) {
  cor_ = cor;
  qwvcl::cores::aplicarCorFundo(widget(), cor);
}

void QWVinculoControle::SetCorFonte(uint32_t cor) {
  corFonte_ = cor;
  qwvcl::cores::aplicarCorTexto(widget(), cor);
}

bool QWVinculoControle::Focused() const {
  const QWidget* f = QApplication::focusWidget();
  // A compound widget often gives the focus to an inner child; isAncestorOf covers that case but
  // not the widget itself.
  return f && (f == &widget() || widget().isAncestorOf(f));
}

void QWVinculoControle::SetFocus() { widget().setFocus(Qt::OtherFocusReason); }

int QWVinculoControle::Left() const {
  const QWidget& w = widget();
  // mapTo needs a real ancestor, hence the test. A control at x 10 in a panel at x 100 of the form
  // gives 110; without the form the result is relative to the direct parent.
  if (dono_ && dono_->isAncestorOf(&w)) return w.mapTo(dono_, QPoint(0, 0)).x();
  return w.x();
}

int QWVinculoControle::Top() const {
  const QWidget& w = widget();
  if (dono_ && dono_->isAncestorOf(&w)) return w.mapTo(dono_, QPoint(0, 0)).y();
  return w.y();
}

bool QWVinculoControle::NaPaginaDeAbas() const { return controleDePaginas(widget(), nullptr); }

void QWVinculoControle::AtivarPagina() {
  QWidget* pagina = nullptr;
  if (QTabWidget* abas = controleDePaginas(widget(), &pagina)) abas->setCurrentWidget(pagina);
}

bool QWVinculoControle::PaginaAtiva() const {
  QWidget* pagina = nullptr;
  QTabWidget* abas = controleDePaginas(widget(), &pagina);
  // A control on no tab page counts as being on the active one.
  return !abas || abas->currentWidget() == pagina;
}

int QWVinculoControle::TagControlePaginas() const {
  QTabWidget* abas = controleDePaginas(widget(), nullptr);
  return abas ? abas->property("Tag").toInt() : 0;
}

std::string QWVinculoControle::nomeFormulario() const {
  if (dono_) return dono_->objectName().toStdString();
  return widget().window()->objectName().toStdString();
}

bool QWVinculoControle::temOpcoes(const QWDefineCampos& campo, const char* tipo) {
  return !campo.getOpcoes().empty() && campo.getOpcoes()[0] == tipo;
}

void QWVinculoControle::SetCampo(const std::string& nome) {
  // An empty name, or a data source that has no table yet, skips the check and is stored as given.
  if (QWDS && QWDS->getTabela() && !nome.empty()) {
    QWTable& t = *QWDS->getTabela();
    bool achou = false;
    // Names are compared exactly, and a field that aceitaCampo refuses counts as not found even
    // when its name matches.
    for (int i = 0; i < t.CamposDef.Count() && !achou; ++i)
      achou = t.CamposDef[i].getNome() == nome && aceitaCampo(t.CamposDef[i]);
    if (!achou)
      throw plat::Exception("QWDSCampo='" + nome + "', n\u00e3o encontrado no " + NomeClasse() + ":'" + Name +
                            "',Form:'" + nomeFormulario() + "'");
  }
  QWDSCampo = nome;
  if (Classe() != ClasseControle::QWMemo) ajustarTitulos();
}

void QWVinculoControle::SetElemento(int elemento) {
  // Without a bound field any number is stored unchecked. With one, 0 passes even when there is no
  // table, and a field with 3 Elementos also takes 1 and 2 but refuses 3.
  if (!QWDSCampo.empty()) {
    bool aceito = elemento == 0;
    if (!aceito && elemento > 0 && QWDS && QWDS->getTabela()) {
      const int item = QWDS->CodCampoTabela(QWDSCampo);
      aceito = item >= 0 && elemento <= QWDS->getTabela()->CamposDef[item].getElementos() - 1;
    }
    if (!aceito)
      throw plat::Exception("QWDSElemento='" + std::to_string(elemento) + "', inv\u00e1lido em " + NomeClasse() + ":'" +
                            Name + "',Form:'" + nomeFormulario() + "'");
  }
  QWDSElemento = elemento;
}

bool QWVinculoControle::passarTecla(const QKeyEvent& e, char* caractere) {
  bool passa = false;  // until the handlers ran without an error
  if (caractere) *caractere = 0;
  protegido([&] {
    int tecla = qwvcl::teclas::teclaVirtual(e.key(), e.modifiers());
    if (tecla != 0) {
      KeyDown(tecla, qwvcl::teclas::estadoShift(e.modifiers()));
      // KeyDown zeroed the key: passa is still false, so the widget does not get it and KeyPress
      // is not run.
      if (tecla == 0) return;
    }
    const QString texto = e.text();
    if (texto.size() != 1 || texto[0].unicode() >= 128) {
      passa = true;  // no character KeyPress looks at
      return;
    }
    char c = static_cast<char>(texto[0].unicode());
    KeyPress(c);
    // KeyPress may have replaced the character; the caller sees the replacement through caractere,
    // while the event keeps its original text.
    passa = c != 0;
    if (caractere) *caractere = c;
  });
  return passa;
}

void QWVinculoControle::ajustarTitulos() {
  // Works on the whole owner form, not just this control, and does nothing without a table or a
  // form.
  if (QWDS && QWDS->getTabela() && dono_) QWDS->Ajusta_Titulos(*dono_);
}

bool QWVinculoControle::dsEditando() const { return QWDS && (QWDS->estado() == qwInsert || QWDS->estado() == qwEdit); }

bool QWVinculoControle::temRegistro() const {
  // An insert counts as a record even while RegistroAtual is negative.
  return QWDS && (QWDS->RegistroAtual() >= 0 || QWDS->estado() == qwInsert);
}

bool QWVinculoControle::codigoDoItem(int item, int64_t& codigo) {
  const int campo = GetItemTB();
  if (item < 0 || campo < 0) return false;
  const auto& o = QWDS->getTabela()->CamposDef[campo].getOpcoes();
  const std::size_t linha = 2 * static_cast<std::size_t>(item) + 1;
  if (linha >= o.size()) return false;
  codigo = plat::strToIntDef(o[linha], 0);
  return true;
}

int QWVinculoControle::itemDoCodigo(int64_t codigo) {
  const int campo = GetItemTB();
  if (campo < 0) return -1;
  const auto& o = QWDS->getTabela()->CamposDef[campo].getOpcoes();
  int item = -1;
  // There is no early exit, so the last match wins. A line that is not a number reads as 0 and
  // therefore matches code 0.
  for (std::size_t i = 1; i < o.size(); i += 2)
    if (plat::strToIntDef(o[i], 0) == codigo) item = static_cast<int>((i - 1) / 2);
  return item;
}

void QWVinculoControle::sair(const std::function<void()>& gravar) {
  Saindo = true;
  try {
    gravar();
    Saindo = false;
  } catch (const std::exception& e) {
    {
      // Keeps aoPerderFoco from starting another DoExit on this control while the focus is being
      // moved back.
      plat::FlagRestore devolvendo(devolvendoFoco_, true);
      widget().setFocus(Qt::OtherFocusReason);
    }
    Saindo = false;
    throw plat::Exception(e.what());
  }
}

bool QWVinculoControle::mudar(const std::function<std::string()>& lerArmazenado,
                              const std::function<void()>& mostrarArmazenado) {
  // Filling the widget from the record can fire the same change signals as typing; recarregando_
  // makes those return here.
  if (recarregando_ || !QWDS || !QWDS->getReagirControles()) return false;
  try {
    if (!dsEditando() && dono_ && dono_->CadastroPadrao() && !vg.EdicaoAutomatica)
      throw plat::Exception("Edi\u00e7\u00e3o autom\u00e1tica n\u00e3o est\u00e1 configurada.");
    // Read before Edit so that the value can be compared afterwards. If it was "10" and reads "12"
    // once Edit has run, the user is told and the stored value is shown; the method still returns
    // true.
    const std::string antes = lerArmazenado();
    {
      plat::FlagRestore editando(ocupado, true);
      QWDS->Edit();
    }
    if (lerArmazenado() != antes) {
      ShowMensagem("Conte\u00fado deste campo foi alterado por outro usu\u00e1rio.");
      plat::FlagRestore mostrando(recarregando_, true);
      mostrarArmazenado();
    }
  } catch (const std::exception& e) {
    {
      // After a refusal DoEnter runs with the reload flag set, so changes it makes to the widget
      // are not taken for new edits.
      plat::FlagRestore mostrando(recarregando_, true);
      DoEnter();
    }
    throw plat::Exception(e.what());
  }
  return true;
}

void QWVinculoControle::aoGanharFoco(Qt::FocusReason motivo) {
  if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason) return;
  protegido([this] { DoEnter(); });
}

void QWVinculoControle::aoPerderFoco(Qt::FocusReason motivo) {
  if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason) return;
  // While gravar runs, a focus loss, for instance to a message box, must not store the value a
  // second time.
  if (devolvendoFoco_ || Saindo) return;
  protegido([this] { DoExit(); });
}

void QWVinculoControle::mostrarErro(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;  // stopped on purpose, without a message
  try {
    TraduzMensagens(e.what());
  } catch (const std::exception&) {
    // A final error where the program goes on: TraduzMensagens logged it.
  }
}

// Qt does not support exceptions passing through its event dispatch, so they end here. The caller
// goes on normally and must note success itself, as passarTecla does with passa.
void QWVinculoControle::protegido(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    mostrarErro(e);
  }
}
