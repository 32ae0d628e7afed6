#include "server/app/ui/TfrmManutencaoBanco.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/base/UiHooks.h"
#include "server/persistence/ScriptsBanco.h"
#include "server/persistence/TManutencaoBanco.h"

TfrmManutencaoBanco::TfrmManutencaoBanco(TBancoDados& bancoDados, QWidget* owner)
    : QDialog(owner), fDriver(std::make_unique<TManutencaoBanco>(bancoDados)) {
  setWindowTitle(QStringLiteral("Banco de Dados"));
  setFixedSize(318, 109);
  Label1 = new QLabel(QStringLiteral("Verificando Banco de Dados. Aguarde..."), this);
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

TfrmManutencaoBanco::~TfrmManutencaoBanco() = default;

void TfrmManutencaoBanco::habilitarManutencao() {
  setFixedSize(1000, 800);
  btnGerarDefinicoes->setGeometry(10, 760, 120, 28);
  btnGerarDefinicoes->setEnabled(true);
  btnGerarDefinicoes->setVisible(true);
  btnConverter->setGeometry(870, 760, 120, 28);
  btnConverter->setVisible(true);
  mData->setGeometry(10, 10, 980, 700);
  mData->setVisible(true);
  Label1->move(10, 718);
  Barra->setGeometry(10, 738, 980, 15);
  if (QScreen* tela = QGuiApplication::primaryScreen())
    move(tela->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  ConversaoAutomatica = false;
}

void TfrmManutencaoBanco::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  if (ConversaoAutomatica) timerConversao->start();
}

void TfrmManutencaoBanco::converterBanco() {
  timerConversao->stop();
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
