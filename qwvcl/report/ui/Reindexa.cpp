#include "qwvcl/report/ui/Reindexa.h"

#include <QProgressBar>

#include "qwvcl/report/ui/JanelaProgresso.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

TReindexa1* Reindexa1 = nullptr;

TReindexa1::TReindexa1(QWidget* owner, EstimativaTempo::Relogio relogio)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      tempo_(std::make_unique<QWProcessaTempo>(std::move(relogio))) {
  setObjectName(QStringLiteral("Reindexa1"));
  setWindowTitle(QString::fromUtf8("Reindexa\u00e7\u00e3o"));
  setFixedSize(460, 93);
  Label1 = janelaprogresso::rotulo(this, 5, 2);
  janelaprogresso::negrito(Label1, false);
  Label8 = janelaprogresso::rotulo(this, 5, 17);
  Gauge = new QProgressBar(this);
  Gauge->setGeometry(5, 33, 450, 22);
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  janelaprogresso::Tempos t = janelaprogresso::tempos(this, 5, 57, 12);
  Label5 = t.rotuloDecorrido;
  Label2 = t.decorrido;
  Label6 = t.rotuloTotal;
  Label3 = t.total;
  Label7 = t.rotuloRestante;
  Label4 = t.restante;
  // Three lines in the little room under the gauge: a small face.
  for (QLabel* l : {Label5, Label2, Label6, Label3, Label7, Label4}) {
    QFont f = l->font();
    f.setPointSize(7);
    l->setFont(f);
    l->resize(l->width(), QFontMetrics(f).height());
  }
  for (QLabel* l : {Label2, Label3, Label4}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  janelaprogresso::ligar(*tempo_, Gauge, t);
}

TReindexa1::~TReindexa1() = default;
