/*
 * Sizes and places a one-label dialog from its text each time it is shown. showEvent runs FormShow
 * unless the caller has cleared DimensionaAoMostrar, so the label's text must be set before
 * showing. FormShow settles the width first, since the label's wrapped height depends on it, then
 * the height and the position.
 */
#include "qwvcl/controls/TMensagem.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/CoresQt.h"

namespace qwvcl {

namespace {
constexpr uint32_t kInfoBk = 0x80000018;
constexpr uint32_t kMarrom = 0x00000080;  // maroon
}  // namespace

TMensagem::TMensagem(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Mensagem"));
  QFont fonte(QStringLiteral("MS Sans Serif"));
  fonte.setPixelSize(11);
  setFont(fonte);
  resize(363, 69);
  Label1 = new QLabel(QStringLiteral("Label1"), this);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Label1->setAutoFillBackground(true);
  cores::aplicarCorFundo(*Label1, kInfoBk);
  cores::aplicarCorTexto(*Label1, kMarrom);
  Label1->setGeometry(0, 0, 363, 13);
}

void TMensagem::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (DimensionaAoMostrar) FormShow();
}

void TMensagem::FormShow() {
  const QRect tela = telaDaJanela(*this);
  const int larguraTela = tela.width();
  const int alturaTela = tela.height();
  // The width: each line as wrapped at the window's width, plus 40.
  int largura = width();
  {
    // Lays the text out off screen to find where lines break. The width only grows from the
    // current one: at 363, a 300-pixel line changes nothing, while a 350-pixel line gives 390.
    QTextDocument doc;
    doc.setDefaultFont(Label1->font());
    doc.setPlainText(Label1->text());
    doc.setTextWidth(largura);
    const QFontMetrics fm(Label1->font());
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      const QTextLayout* l = b.layout();
      for (int i = 0; l && i < l->lineCount(); ++i) {
        const QTextLine linha = l->lineAt(i);
        const int w = fm.horizontalAdvance(b.text().mid(linha.textStart(), linha.textLength()));
        if (largura < w + 40) largura = w + 40;
      }
    }
  }
  largura = std::min(largura, larguraTela);
  Label1->setFixedWidth(largura);
  const int alturaLabel =
      Label1->heightForWidth(largura) > 0 ? Label1->heightForWidth(largura) : Label1->sizeHint().height();
  int altura = alturaLabel + 25;
  // Below 80 the label fills the whole window, so that vertical centring has room to act; under
  // 20, about one line, it is also centred across.
  if (alturaLabel < 80) {
    altura = 96;
    Label1->setGeometry(0, 0, largura, altura);
    Qt::Alignment a = Qt::AlignVCenter;
    a |= alturaLabel < 20 ? Qt::AlignHCenter : Qt::AlignLeft;
    Label1->setAlignment(a);
  } else {
    Label1->setGeometry(0, 0, largura, alturaLabel);
  }
  int topo = (alturaTela - altura - 25) / 2;
  // On a 768-pixel screen a height of 825 gives topo -41 and a bottom of 784, past 738, so the
  // window goes to the top and is cut to 738.
  if (topo + altura > alturaTela - 30) {
    topo = 0;
    altura = alturaTela - 30;
  }
  setFixedSize(largura, altura);
  move((larguraTela - largura) / 2, topo);
}

}  // namespace qwvcl
