/*
 * Runs the database conversion on the GUI thread inside a dialog. The driver's callbacks write
 * progress and notices to the bar and label, then pump events so the window repaints during the
 * long call. ConversaoAutomatica picks the mode: while it is true, showing the dialog starts the
 * one-shot timer that leads to converterBanco; habilitarManutencao clears it and must therefore
 * run before the dialog is shown.
 */
#include "server/app/ui/TfrmManutencaoBanco.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "platform/base/UiHooks.h"
#include "qwvcl/controls/AreaTela.h"
#include "server/persistence/ScriptsBanco.h"
#include "server/persistence/TManutencaoBanco.h"

namespace {

constexpr const char* kVerificando = "Verificando Banco de Dados. Aguarde...";
constexpr const char* kEsperandoClique = "Clique em Converter para verificar.";

}  // namespace

TfrmManutencaoBanco::TfrmManutencaoBanco(TBancoDados& bancoDados, QWidget* owner)
    : QDialog(owner), fDriver(std::make_unique<TManutencaoBanco>(bancoDados)) {
  setWindowTitle(QStringLiteral("Banco de Dados"));
  setFixedSize(318, 109);
  Label1 = new QLabel(QString::fromUtf8(kVerificando), this);
  Label1->move(16, 37);
  Label1->adjustSize();
  Barra = new QProgressBar(this);
  Barra->setGeometry(14, 58, 261, 15);
  Barra->setTextVisible(false);
  btnConverter = new QPushButton(QStringLiteral("&Converter"), this);
  btnConverter->setVisible(false);
  btnGerarDefinicoes = new QPushButton(QStringLiteral("Definições"), this);
  btnGerarDefinicoes->setVisible(false);
  btnGerarDefinicoes->setEnabled(false);
  mData = new QPlainTextEdit(this);
  mData->setReadOnly(true);
  mData->setVisible(false);
  mData->setPlainText(QString::fromUtf8(scriptDados().data(), static_cast<int>(scriptDados().size())));
  timerConversao = new QTimer(this);
  timerConversao->setSingleShot(true);
  timerConversao->setInterval(1000);

  // QProgressBar takes int, so both counts are capped at 2^30: a total of 3,000,000,000 becomes
  // 1,073,741,824.
  fDriver->setAoProgredir([this](std::size_t feito, std::size_t total) {
    Barra->setMaximum(static_cast<int>(std::min<std::size_t>(total, 1u << 30)));
    Barra->setValue(static_cast<int>(std::min<std::size_t>(feito, 1u << 30)));
    QCoreApplication::processEvents();
  });
  fDriver->setAoAvisar([this](const std::string& texto) {
    Label1->setText(QString::fromStdString(texto));
    Label1->adjustSize();
    QCoreApplication::processEvents();
  });
  connect(timerConversao, &QTimer::timeout, this, [this] { converterBanco(); });
  connect(btnConverter, &QPushButton::clicked, this, [this] { converterBanco(); });
  connect(btnGerarDefinicoes, &QPushButton::clicked, this, [this] { gerarDefinicoes(); });
}

// Defined here, where TManutencaoBanco is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
TfrmManutencaoBanco::~TfrmManutencaoBanco() = default;

void TfrmManutencaoBanco::habilitarManutencao() {
  // The small window stays: the script is the program's own text, nothing an
  // office user reads, so the memo stays hidden. The two buttons go under the
  // bar and the window may grow.
  // Nothing runs until the operator clicks: no "Aguarde..." meanwhile.
  Label1->setText(QString::fromUtf8(kEsperandoClique));
  Label1->adjustSize();
  btnGerarDefinicoes->setEnabled(true);
  btnGerarDefinicoes->setVisible(true);
  btnConverter->setVisible(true);
  for (QPushButton* b : {btnGerarDefinicoes, btnConverter})
    b->resize(std::max(100, b->sizeHint().width()), std::max(26, b->sizeHint().height()));
  // The bar ends at 58 + 15 = 73 and the buttons start at 78 or lower: a button 26 high gives 78 +
  // 26 + 6 = 110.
  const int altura = std::max(109, 78 + btnConverter->height() + 6);
  // Lifts the constructor's setFixedSize, which had pinned both limits.
  setMinimumSize(318, altura);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setSizeGripEnabled(true);
  resize(318, altura);
  // Called directly because resizeEvent skips the layout while ConversaoAutomatica is still true.
  posicionarBotoes();
  const QRect area = qwvcl::areaDaTela();
  move(area.center() - QPoint(width() / 2, (height() + qwvcl::kMolduraJanela) / 2));
  ConversaoAutomatica = false;
}

// Keeps the margins of the 318-pixel design: at 400 wide the bar gets 400 - 57 = 343, and a
// btnConverter 100 wide sits at x = 286.
void TfrmManutencaoBanco::posicionarBotoes() {
  Barra->resize(std::max(261, width() - (318 - 261)), Barra->height());
  btnGerarDefinicoes->move(14, height() - btnGerarDefinicoes->height() - 6);
  btnConverter->move(width() - 14 - btnConverter->width(), height() - btnConverter->height() - 6);
}

void TfrmManutencaoBanco::resizeEvent(QResizeEvent* evento) {
  QDialog::resizeEvent(evento);
  if (!ConversaoAutomatica) posicionarBotoes();
}

void TfrmManutencaoBanco::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  if (ConversaoAutomatica) timerConversao->start();
}

// Reached from the timer or the button. Success is recorded before accept() ends exec(), so the
// caller can read sucesso() afterwards; an exception leaves it unset and closes the dialog with
// reject().
void TfrmManutencaoBanco::converterBanco() {
  timerConversao->stop();
  Label1->setText(QString::fromUtf8(kVerificando));
  Label1->adjustSize();
  try {
    fDriver->converterBanco();
    fSucesso = true;
    accept();
  } catch (const std::exception& e) {
    plat::ui::MessageRequest pedido;
    pedido.text = e.what();
    pedido.icon = plat::ui::Icon::Error;
    plat::ui::showMessage(pedido);
    plat::ui::requestQuit();
    reject();
  }
}

// Unlike in converterBanco, an error here only changes the message's text and icon: the dialog
// stays open and no quit is requested.
void TfrmManutencaoBanco::gerarDefinicoes() {
  plat::ui::MessageRequest pedido;
  try {
    pedido.text = fDriver->gerarDefinicoes();
  } catch (const std::exception& e) {
    pedido.text = e.what();
    pedido.icon = plat::ui::Icon::Error;
  }
  plat::ui::showMessage(pedido);
}
