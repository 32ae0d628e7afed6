#include "qwvcl/report/ui/Reindexa.h"

#include <QLabel>
#include <QProgressBar>

TReindexa1* Reindexa1 = nullptr;

TReindexa1::TReindexa1(QWidget* owner, EstimativaTempo::Relogio relogio)
    : TJanelaProgresso(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint, std::move(relogio)) {
  setObjectName(QStringLiteral("Reindexa1"));
  setWindowTitle(QString::fromUtf8("Reindexa\u00e7\u00e3o"));
  setFixedSize(460, 93);
  Label1 = criarRotulo(5, 2);
  negrito(Label1, false);
  Label8 = criarRotulo(5, 17);
  Gauge = criarBarra(QRect(5, 33, 450, 22));
  Gauge->setAlignment(Qt::AlignLeft);
  criarTempos(Gauge, emColuna(5, 57, 12));
  // Three lines in the little room under the gauge: a small face.
  for (QLabel* l : {Label5, Label2, Label6, Label3, Label7, Label4}) {
    QFont f = l->font();
    f.setPointSize(7);
    l->setFont(f);
    l->resize(l->width(), QFontMetrics(f).height());
  }
  for (QLabel* l : {Label2, Label3, Label4}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TReindexa1::~TReindexa1() = default;
