/*
 * Finds pictures for buttons and fits the buttons to their captions. A caption is reduced to plain
 * lower-case text and looked up in kLegendas, which gives a Figura; figura then takes that value
 * through kOrigens to an icon from the theme, a drawing made here or the style. vestirBotoes
 * applies this path to a whole window. The width functions build on each other: enfileirarBotoes
 * widens each button through alargarParaLegenda, which asks larguraParaLegenda, so a button should
 * have its icon and font before it is measured.
 */
#include "qwvcl/controls/Figuras.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <array>

namespace qwvcl {

namespace {

// One row per picture, with its sources in the order figura tries them: the theme's name, then the
// drawing if desenhada is set, else the style's picture.
struct Origem {
  Figura figura;
  const char* tema;
  QStyle::StandardPixmap padrao;
  // Drawn here when the style has no picture that means the action.
  bool desenhada = false;
};

// Fallbacks are chosen so that the buttons of one window never share a
// picture (the browse form's ten sit side by side).
constexpr std::array kOrigens{
    Origem{Figura::Buscar, "edit-find", QStyle::SP_FileDialogContentsView},
    Origem{Figura::Filtrar, "view-filter", QStyle::SP_FileDialogListView, true},
    Origem{Figura::Destacar, "format-text-bold", QStyle::SP_DialogResetButton},
    Origem{Figura::Ordenar, "view-sort-ascending", QStyle::SP_ToolBarVerticalExtensionButton, true},
    Origem{Figura::Informacoes, "dialog-information", QStyle::SP_FileDialogInfoView},
    Origem{Figura::Colunas, "view-list-details", QStyle::SP_FileDialogDetailedView},
    Origem{Figura::ColunasFixas, "object-locked", QStyle::SP_ToolBarHorizontalExtensionButton},
    Origem{Figura::Transferir, "go-jump", QStyle::SP_DialogOkButton},
    Origem{Figura::Fechar, "window-close", QStyle::SP_DialogCloseButton},
    Origem{Figura::Aplicar, "dialog-ok", QStyle::SP_DialogApplyButton},
    Origem{Figura::Cancelar, "dialog-cancel", QStyle::SP_DialogCancelButton},
    Origem{Figura::Confirmar, "dialog-ok", QStyle::SP_DialogOkButton},
    Origem{Figura::Imprimir, "document-print", QStyle::SP_FileIcon},
    Origem{Figura::Visualizar, "document-print-preview", QStyle::SP_FileDialogContentsView},
    Origem{Figura::Salvar, "document-save", QStyle::SP_DialogSaveButton},
    Origem{Figura::Abrir, "document-open", QStyle::SP_DialogOpenButton},
    Origem{Figura::EMail, "mail-send", QStyle::SP_CommandLink},
    Origem{Figura::Limpar, "edit-clear", QStyle::SP_LineEditClearButton},
    Origem{Figura::Incluir, "list-add", QStyle::SP_DialogYesButton},
    Origem{Figura::Excluir, "list-remove", QStyle::SP_TrashIcon},
    Origem{Figura::Restaurar, "document-revert", QStyle::SP_ArrowBack},
    Origem{Figura::Interromper, "process-stop", QStyle::SP_BrowserStop},
    Origem{Figura::Atualizar, "view-refresh", QStyle::SP_BrowserReload},
    Origem{Figura::Exportar, "document-save-as", QStyle::SP_DriveHDIcon},
    Origem{Figura::Localizar, "edit-find", QStyle::SP_FileDialogContentsView},
    Origem{Figura::Acima, "go-up", QStyle::SP_ArrowUp},
    Origem{Figura::Abaixo, "go-down", QStyle::SP_ArrowDown},
    Origem{Figura::Alfabetica, "view-sort-ascending", QStyle::SP_ToolBarVerticalExtensionButton, true},
    Origem{Figura::MarcarTodos, "edit-select-all", QStyle::SP_DialogYesButton},
};

// A caption must match texto whole, so "salva" and "salva estrutura" each need a row; several rows
// may lead to the same picture.
struct Legenda {
  const char* texto;
  Figura figura;
};

// Captions as the dialogs write them, lower case, without "&".
constexpr std::array kLegendas{
    Legenda{"aplicar", Figura::Aplicar},
    Legenda{"fechar", Figura::Fechar},
    Legenda{"fecha", Figura::Fechar},
    Legenda{"cancelar", Figura::Cancelar},
    Legenda{"cancela", Figura::Cancelar},
    Legenda{"transferir", Figura::Transferir},
    Legenda{"confirmar", Figura::Confirmar},
    Legenda{"confirma", Figura::Confirmar},
    Legenda{"imprime", Figura::Imprimir},
    Legenda{"visualiza", Figura::Visualizar},
    Legenda{"salva", Figura::Salvar},
    Legenda{"salva estrutura", Figura::Salvar},
    Legenda{"carrega", Figura::Abrir},
    Legenda{"e-mail", Figura::EMail},
    Legenda{"enviar", Figura::EMail},
    Legenda{"limpar", Figura::Limpar},
    Legenda{"limpar sele\u00e7\u00e3o", Figura::Limpar},
    Legenda{"incluir", Figura::Incluir},
    Legenda{"incluir atual", Figura::Incluir},
    Legenda{"adiciona", Figura::Incluir},
    Legenda{"insere", Figura::Incluir},
    Legenda{"eliminar", Figura::Excluir},
    Legenda{"elimina", Figura::Excluir},
    Legenda{"restaurar", Figura::Restaurar},
    Legenda{"interromper", Figura::Interromper},
    Legenda{"parar", Figura::Interromper},
    Legenda{"atualizar", Figura::Atualizar},
    Legenda{"exportar", Figura::Exportar},
    Legenda{"localizar", Figura::Localizar},
    Legenda{"alfab\u00e9tica", Figura::Alfabetica},
    Legenda{"marcar todos", Figura::MarcarTodos},
};

// A filter's funnel, or a sort's bars growing down beside a down arrow, in
// the window text's colour, on a 16-unit square.
void desenhar(QPainter& p, Figura f, const QColor& cor) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(cor);
  // Only the funnel is told apart; any other value gets the sort picture below.
  if (f == Figura::Filtrar) {
    p.drawPolygon(QPolygonF(
        {QPointF(1.5, 2), QPointF(14.5, 2), QPointF(9.5, 8), QPointF(9.5, 14), QPointF(6.5, 12.5), QPointF(6.5, 8)}));
    return;
  }
  // The bars are 3, 6 and 9 units wide at heights 2.5, 7 and 11.5. The longest ends at x = 10,
  // left of the arrow's stem at 12.
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(1, 2.5 + 4.5 * i, 3 + 3 * i, 2));
  p.drawRect(QRectF(12, 2, 2, 8));
  p.drawPolygon(QPolygonF({QPointF(9.5, 9), QPointF(16.5, 9), QPointF(13, 14.5)}));
}

// The colour is read from the palette at this moment and painted into the pixmaps, so an icon made
// earlier does not follow a later palette change.
QIcon desenhada(Figura f) {
  const QColor cor = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
  QIcon icone;
  for (int lado : {16, 24, 32, 48}) {
    QPixmap pixmap(lado, lado);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Lets desenhar work in 16 units at each size: at 24 pixels the factor is 1.5.
    p.scale(lado / 16.0, lado / 16.0);
    desenhar(p, f, cor);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icone.addPixmap(pixmap);
  }
  return icone;
}

}  // namespace

// The first row for f decides, and each step returns, so a later source is tried only when the
// earlier one does not apply.
QIcon figura(Figura f) {
  for (const Origem& o : kOrigens) {
    if (o.figura != f) continue;
    const QString nome = QString::fromLatin1(o.tema);
    // Asked first because fromTheme gives an empty icon for a name the theme lacks.
    if (QIcon::hasThemeIcon(nome)) return QIcon::fromTheme(nome);
    // The alphabetical order has no drawing of its own and shares the sort's.
    if (o.desenhada) return desenhada(f == Figura::Alfabetica ? Figura::Ordenar : f);
    return QApplication::style()->standardIcon(o.padrao);
  }
  // Reached only by a value without a row in kOrigens; a new Figura needs a row there or its
  // buttons get an empty icon.
  return {};
}

std::optional<Figura> figuraDoTexto(const QString& texto) {
  QString t = texto;
  // A doubled "&" stands for a visible one and is parked as \x01 while the single mnemonic marks
  // are removed: "&Salva" becomes "salva", and "A && B" becomes "a & b".
  t.replace(QLatin1String("&&"), QLatin1String("\x01"));
  t.remove(QLatin1Char('&'));
  t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  t = t.trimmed().toLower();
  for (const Legenda& l : kLegendas)
    if (t == QString::fromUtf8(l.texto)) return l.figura;
  return std::nullopt;
}

void vestirBotao(QAbstractButton& botao, Figura f, const QString& dica) {
  botao.setIcon(figura(f));
  // An empty dica leaves the tooltip the button already has.
  if (!dica.isEmpty()) botao.setToolTip(dica);
}

// Measures the caption as it is displayed, without mnemonic marks, and takes its widest line. With
// a 60-pixel line and a 16-pixel icon the need is 60 + 20 + 16 = 96, so a 75-pixel button answers
// 96 and a 120-pixel one stays at 120.
int larguraParaLegenda(const QAbstractButton& botao) {
  QString texto = botao.text();
  texto.replace(QLatin1String("&&"), QLatin1String("\x01"));
  texto.remove(QLatin1Char('&'));
  texto.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  int largura = 0;
  for (const QString& linha : texto.split(QLatin1Char('\n')))
    largura = std::max(largura, botao.fontMetrics().horizontalAdvance(linha));
  if (!botao.icon().isNull()) largura += botao.iconSize().width() + 4;
  // The style's margin and frame on either side of the caption.
  constexpr int kMargens = 16;
  return std::max(botao.width(), largura + kMargens);
}

void alargarParaLegenda(QAbstractButton& botao, bool pelaDireita) {
  const int largura = larguraParaLegenda(botao);
  const QRect r = botao.geometry();
  if (largura == r.width()) return;
  // QRect::right() is the last pixel inside, hence the + 1. A button at x = 100 and 75 wide ends
  // at 175; widened to 96 from the right it moves to x = 79.
  botao.setGeometry(pelaDireita ? r.right() + 1 - largura : r.x(), r.y(), largura, r.height());
}

// fimProjetado follows the designed right edges and x the real ones. With buttons at 0 to 75 and
// 80 to 155, if the first grows to 96, the second moves to 96 + (80 - 75) = 101. An empty row
// answers 0, and the pointers must not be null.
int enfileirarBotoes(std::initializer_list<QAbstractButton*> fila) {
  int x = 0;
  int fimProjetado = 0;
  bool primeiro = true;
  for (QAbstractButton* b : fila) {
    const QRect r = b->geometry();
    if (!primeiro) b->move(x + (r.x() - fimProjetado), r.y());
    // Uses the geometry read before the move and the widening; the new edge would lose the
    // designed gap.
    fimProjetado = r.right() + 1;
    alargarParaLegenda(*b, false);
    x = b->geometry().right() + 1;
    primeiro = false;
  }
  return x;
}

void vestirBotoes(QWidget& janela) {
  for (QAbstractButton* b : janela.findChildren<QAbstractButton*>()) {
    // Check boxes and radio buttons are QAbstractButton too, and they get no picture or hint here.
    if (!b->inherits("QPushButton") && !b->inherits("QToolButton")) continue;
    const QString dica = b->property("Hint").toString();
    if (!dica.isEmpty()) b->setToolTip(dica);
    // A picture set earlier stays, so calling this again on the same window changes no icon.
    if (!b->icon().isNull()) continue;
    if (const auto f = figuraDoTexto(b->text())) b->setIcon(figura(*f));
  }
}

}  // namespace qwvcl
