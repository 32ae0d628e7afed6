/*
 * Shows the restore window and drives TRestauracaoVORN through it by timers. The first show asks
 * for a dump when run by hand, then arms timerRestaurar; its tick calls restaurar, and the result
 * decides whether timerFechamentoAuto is armed. All of it runs on the GUI thread, with events
 * pumped from inside the restore, so a close can arrive halfway; closeEvent asks getPodeFechar and
 * refuses it. An accepted close in automatic mode also starts the server.
 */
#include "tools/backuprestore/ui/TfrmPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/base/UiHooks.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "server/backup/TRestauracaoVORN.h"

TfrmPrincipal::TfrmPrincipal(std::vector<std::string> argumentos, std::filesystem::path pastaExecutavel,
                             QWidget* parent)
    : QWidget(parent),
      fRestauracao(std::make_unique<TRestauracaoVORN>(std::move(argumentos), std::move(pastaExecutavel))) {
  setWindowTitle(QStringLiteral("Restauração banco de dados VORN"));
  setFixedSize(627, 436);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(new QLabel(QStringLiteral("Progresso:"), this));
  mProgresso = new QPlainTextEdit(this);
  mProgresso->setReadOnly(true);
  mProgresso->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(mProgresso);
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  btnFechar->setDefault(true);
  rodape->addWidget(btnFechar);
  layout->addLayout(rodape);
  connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);

  timerRestaurar = new QTimer(this);
  timerRestaurar->setInterval(1000);
  // Single shot: a tick that repeated while restaurar pumps events would enter it a second time.
  timerRestaurar->setSingleShot(true);
  connect(timerRestaurar, &QTimer::timeout, this, &TfrmPrincipal::timerRestaurarTimer);
  timerFechamentoAuto = new QTimer(this);
  timerFechamentoAuto->setInterval(10000);
  timerFechamentoAuto->setSingleShot(true);
  connect(timerFechamentoAuto, &QTimer::timeout, this, &TfrmPrincipal::timerFechamentoAutoTimer);

  const bool semTela = qwvcl::ui::isWindowless();
  fRestauracao->setAoAdicionarLinha([this, semTela](const std::string& linha) {
    mProgresso->appendPlainText(QString::fromStdString(linha));
    // Without a display the log is the only trace of the run.
    if (semTela) plat::ui::log(plat::ui::LogLevel::Info, linha);
  });
  fRestauracao->setAoLimparLog([this] { mProgresso->clear(); });
  fRestauracao->setProcessarMensagens([] { QApplication::processEvents(); });
  // Lines logged while TRestauracaoVORN was being constructed came before the callbacks, so they
  // are copied over here.
  for (const auto& linha : fRestauracao->getProgresso()) mProgresso->appendPlainText(QString::fromStdString(linha));
  qwvcl::vestirBotoes(*this);
}

// Defined here because unique_ptr needs the complete TRestauracaoVORN, which the header only
// declares.
TfrmPrincipal::~TfrmPrincipal() = default;

int TfrmPrincipal::codigoSaida() const { return fRestauracao->getRestaurou() ? 0 : 1; }

void TfrmPrincipal::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the window is shown again; the restore must be armed once.
  if (fMostrado) return;
  fMostrado = true;
  if (!fRestauracao->getModoAutomatico() && !qwvcl::ui::isWindowless()) {
    const QString escolhido = QFileDialog::getOpenFileName(this, QStringLiteral("Selecione um arquivo de restauração"),
                                                           QString(), QStringLiteral("QW Backup (*.QWB *.qwb)"));
    // A cancelled dialog hands over an empty name, and the restore is still run with it.
    fRestauracao->setArquivo(escolhido.toStdString());
  }
  timerRestaurar->start();
}

void TfrmPrincipal::timerRestaurarTimer() {
  timerRestaurar->stop();
  const bool fechar = fRestauracao->restaurar();
  if (fechar) {
    timerFechamentoAuto->start();
  } else if (fRestauracao->getModoAutomatico() && qwvcl::ui::isWindowless()) {
    // Nobody can read the error on a screen that isn't there: close now, so
    // the server is started again and shows the state of its database.
    close();
  }
}

void TfrmPrincipal::timerFechamentoAutoTimer() {
  timerFechamentoAuto->stop();
  close();
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
  if (!fRestauracao->getPodeFechar()) {
    event->ignore();
    return;
  }
  if (fRestauracao->getModoAutomatico() && !fServidorIniciado) {
    // Set before the launch, so a second accepted close cannot start another server.
    fServidorIniciado = true;
    fRestauracao->iniciarServidor();
  }
  event->accept();
}
