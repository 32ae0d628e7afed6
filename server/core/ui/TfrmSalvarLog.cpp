/*
 * Takes a period and a file name, then exports the log rows of that period. The export button
 * stays disabled until arquivoEscolhido receives a name. btnExecutarClick exports on the main
 * thread, and its progress callback pumps events so that the dialog keeps painting. Success copies
 * the path to the clipboard and closes the dialog; a failure shows its reason and leaves the
 * dialog open for another try.
 */
#include "server/core/ui/TfrmSalvarLog.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "server/core/TSalvarLog.h"

namespace {

// Rebuilds the day from year, month and day, so both ends of the period reach the export without a
// time of day.
plat::TDateTime dataDe(const QDateEdit* campo) {
  const QDate d = campo->date();
  return plat::encodeDate(d.year(), d.month(), d.day());
}

}  // namespace

TfrmSalvarLog::TfrmSalvarLog(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Exportar Log");
  setFont(QFont("Tahoma", 8));
  setFixedSize(330, 190);
  auto* periodo = new QGroupBox("Período", this);
  periodo->setGeometry(8, 6, 314, 56);
  auto* inicial = new QLabel("Inicial", periodo);
  inicial->setGeometry(10, 24, 40, 20);
  dtpInicial = new QDateEdit(periodo);
  dtpInicial->setGeometry(50, 22, 100, 22);
  auto* final_ = new QLabel("Final", periodo);
  final_->setGeometry(164, 24, 40, 20);
  dtpFinal = new QDateEdit(periodo);
  dtpFinal->setGeometry(200, 22, 100, 22);
  for (QDateEdit* campo : {dtpInicial, dtpFinal}) {
    campo->setCalendarPopup(true);
    campo->setDisplayFormat("dd/MM/yyyy");
    campo->setDate(QDate::currentDate());
  }
  auto* salvarEm = new QLabel("Salvar em:", this);
  salvarEm->setGeometry(8, 70, 100, 16);
  edCaminhoArquivo = new QLineEdit(this);
  // No typing here: the path shown has passed through TSalvarLog::nomeArquivo.
  edCaminhoArquivo->setReadOnly(true);
  edCaminhoArquivo->setGeometry(8, 88, 284, 22);
  btnSalvar = new QToolButton(this);
  btnSalvar->setText("...");
  btnSalvar->setGeometry(296, 88, 26, 22);
  pbProgresso = new QProgressBar(this);
  pbProgresso->setGeometry(8, 120, 314, 18);
  pbProgresso->setRange(0, 0);
  pbProgresso->setValue(0);
  pbProgresso->setTextVisible(false);
  btnExecutar = new QPushButton("Executar", this);
  btnExecutar->setGeometry(242, 152, 80, 26);
  btnExecutar->setDefault(true);
  btnExecutar->setEnabled(false);
  // The range 0 to 0 set above means a busy indicator; a maximum of 1 with the value 0 gives an
  // idle, empty bar.
  pbProgresso->setMaximum(1);

  // Connected after the dates are filled in, so construction does not run dtpInicialChange and
  // dtpFinal has no minimum from it until the first date changes.
  connect(dtpInicial, &QDateEdit::dateChanged, this, [this] { dtpInicialChange(); });
  connect(btnSalvar, &QToolButton::clicked, this, [this] { btnSalvarClick(); });
  connect(btnExecutar, &QPushButton::clicked, this, [this] { btnExecutarClick(); });
}

TfrmSalvarLog::~TfrmSalvarLog() = default;

// The final date may go down to one day before the initial one: with 10/03 as the start, 09/03 is
// still accepted. A final date below the new minimum is raised to it by QDateEdit.
void TfrmSalvarLog::dtpInicialChange() { dtpFinal->setMinimumDate(dtpInicial->date().addDays(-1)); }

void TfrmSalvarLog::btnSalvarClick() {
  const auto nome = plat::ui::saveFileName(
      {.title = "Salvar como", .fileName = "log_vorn.csv", .filter = "CSV|*.csv", .defaultExtension = ""});
  arquivoEscolhido(nome.value_or(""));
}

void TfrmSalvarLog::arquivoEscolhido(const std::string& nome) {
  if (nome.empty()) return;
  edCaminhoArquivo->setText(QString::fromStdString(TSalvarLog::nomeArquivo(nome)));
  btnExecutar->setEnabled(true);
}

void TfrmSalvarLog::btnExecutarClick() {
  const std::string arquivo = edCaminhoArquivo->text().toStdString();
  std::string concluido;
  // Events run between rows: no second export may start meanwhile.
  btnExecutar->setEnabled(false);
  // The destructor also runs on the early return in the catch, so a failed export gives the button
  // back too.
  struct Reabilitar {
    QPushButton* botao;
    ~Reabilitar() { botao->setEnabled(true); }
  } reabilitar{btnExecutar};
  try {
    concluido = TSalvarLog::exportar(dataDe(dtpInicial), dataDe(dtpFinal), arquivo, [this](int atual, int total) {
      // A total of 0 would bring back the busy indicator, hence at least 1. The maximum goes first
      // because QProgressBar ignores a value beyond it.
      pbProgresso->setMaximum(std::max(total, 1));
      pbProgresso->setValue(atual);
      QApplication::processEvents();
    });
  } catch (const std::exception& e) {
    // Refused period, file or database error: the operator reads why and the
    // dialog stays open.
    pbProgresso->setValue(0);
    plat::ui::showMessage({.title = "Exportar Log", .text = e.what(), .icon = plat::ui::Icon::Warning});
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(arquivo));
  plat::ui::showMessage({.title = "Exportar Log", .text = concluido});
  pbProgresso->setValue(0);
  accept();
}
