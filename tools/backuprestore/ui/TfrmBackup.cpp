/*
 * Builds the backup window and lends it to TCopiaSegurancaVORN, which does the copy. Each click
 * fills a Tela with callbacks for choosing the file, writing the log, enabling the button and
 * pumping events, then runs the copy to its end on the GUI thread. A std::exception that escapes
 * the copy becomes an error box instead of passing into Qt's event loop.
 */
#include "tools/backuprestore/ui/TfrmBackup.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "platform/base/UiHooks.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "server/backup/TCopiaSegurancaVORN.h"

TfrmBackup::TfrmBackup(std::filesystem::path pastaExecutavel, QWidget* parent)
    : QWidget(parent), fPasta(std::move(pastaExecutavel)) {
  setWindowTitle(QStringLiteral("Cópia de segurança do VORN"));
  resize(527, 317);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Log:"), this));
  mLog = new QPlainTextEdit(this);
  mLog->setReadOnly(true);
  // The mouse is over the viewport, not the outer widget, so the text cursor has to be replaced
  // there.
  mLog->viewport()->setCursor(Qt::ArrowCursor);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(mLog);
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  btnSalvar = new QPushButton(QStringLiteral("Executar Cópia"), this);
  btnSalvar->setDefault(true);
  rodape->addWidget(btnSalvar);
  layout->addLayout(rodape);
  connect(btnSalvar, &QPushButton::clicked, this, &TfrmBackup::btnSalvarClick);
}

QString TfrmBackup::escolherArquivo() {
  // Nobody can answer a file dialog without a display.
  if (qwvcl::ui::isWindowless()) return {};
  QFileDialog dialogo(this, QStringLiteral("Salvar arquivo de backup como"));
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setNameFilter(QStringLiteral("QW Backup (*.qwb)"));
  // A name typed without an extension gets this one: `loja` comes back as `loja.qwb`.
  dialogo.setDefaultSuffix(QStringLiteral("qwb"));
  dialogo.selectFile(QStringLiteral("VORN.qwb"));
  // The tool asks its own question before replacing a file.
  dialogo.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  return dialogo.selectedFiles().first();
}

void TfrmBackup::btnSalvarClick() {
  TCopiaSegurancaVORN::Tela tela;
  tela.escolherArquivo = [this]() -> std::optional<std::string> {
    const QString escolhido = escolherArquivo();
    // A cancelled dialog and a missing display both arrive as an empty name and leave as no
    // choice.
    if (escolhido.isEmpty()) return std::nullopt;
    return escolhido.toStdString();
  };
  tela.limparLog = [this] { mLog->clear(); };
  tela.adicionarLog = [this](const std::string& linha) { mLog->appendPlainText(QString::fromStdString(linha)); };
  tela.habilitarBotao = [this](bool sim) { btnSalvar->setEnabled(sim); };
  // Repaints the window during the copy; clicks get through too, and habilitarBotao is the means
  // to hold back a second run.
  tela.processarMensagens = [] { QApplication::processEvents(); };
  try {
    TCopiaSegurancaVORN(std::move(tela), fPasta).btnSalvarClick();
  } catch (const std::exception& e) {
    plat::ui::MessageRequest erro;
    erro.text = e.what();
    erro.icon = plat::ui::Icon::Error;
    plat::ui::showMessage(erro);
  }
}
