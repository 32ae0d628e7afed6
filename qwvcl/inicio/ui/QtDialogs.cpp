#include "qwvcl/inicio/ui/QtDialogs.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include "qwvcl/controls/TInputSen1.h"
#include "qwvcl/inicio/ui/ModoTelaX11.h"
#include "qwvcl/util/ui/PlataformaQt.h"

namespace qwvcl::ui {

namespace {

struct BotaoQt {
  plat::ui::Button nosso;
  QMessageBox::StandardButton qt;
  const char* texto;
};

constexpr BotaoQt kBotoes[] = {
    {plat::ui::Ok, QMessageBox::Ok, "OK"},
    {plat::ui::Cancel, QMessageBox::Cancel, "Cancelar"},
    {plat::ui::Yes, QMessageBox::Yes, "&Sim"},
    {plat::ui::No, QMessageBox::No, "&Não"},
    {plat::ui::Abort, QMessageBox::Abort, "&Anular"},
    {plat::ui::Retry, QMessageBox::Retry, "&Repetir"},
    {plat::ui::Ignore, QMessageBox::Ignore, "&Ignorar"},
    {plat::ui::YesToAll, QMessageBox::YesToAll, "Sim para &todos"},
    {plat::ui::NoToAll, QMessageBox::NoToAll, "Não para t&odos"},
    {plat::ui::Close, QMessageBox::Close, "&Fechar"},
};

QMessageBox::Icon iconeQt(plat::ui::Icon icon) {
  switch (icon) {
    case plat::ui::Icon::Information: return QMessageBox::Information;
    case plat::ui::Icon::Warning: return QMessageBox::Warning;
    case plat::ui::Icon::Error: return QMessageBox::Critical;
    case plat::ui::Icon::Question: return QMessageBox::Question;
    case plat::ui::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

bool foraDaThreadDaInterface() { return qApp == nullptr || QThread::currentThread() != qApp->thread(); }

// A box must not open behind a minimised main window.
void restauraAplicacao() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isMinimized()) w->showNormal();
  }
  if (QWidget* ativa = QApplication::activeWindow()) {
    ativa->raise();
    ativa->activateWindow();
  }
}

plat::ui::Button mostraCaixa(const plat::ui::MessageRequest& request) {
  if (foraDaThreadDaInterface()) return plat::ui::headlessMessage(request);
  restauraAplicacao();
  QMessageBox box(QApplication::activeWindow());
  setUpMessageBox(box, request);
  box.exec();
  const QMessageBox::StandardButton clicado = box.standardButton(box.clickedButton());
  for (const BotaoQt& b : kBotoes) {
    if (b.qt == clicado) return b.nosso;
  }
  return plat::ui::NoButton;
}

std::optional<std::string> mostraEntrada(const plat::ui::InputRequest& request) {
  if (foraDaThreadDaInterface()) return plat::ui::headlessInput(request);
  restauraAplicacao();
  if (request.password) {
    // The library's own password prompt; not confirmed is a cancel.
    TInputSen1 senha(QApplication::activeWindow());
    senha.setWindowTitle(QString::fromStdString(request.title));
    senha.Label1->setText(QString::fromStdString(request.prompt));
    senha.Label1->adjustSize();
    senha.exec();
    if (!senha.Confirmou) return std::nullopt;
    return senha.Edit1->text().toStdString();
  }
  QInputDialog dialogo(QApplication::activeWindow());
  dialogo.setWindowTitle(QString::fromStdString(request.title));
  dialogo.setLabelText(QString::fromStdString(request.prompt));
  dialogo.setTextValue(QString::fromStdString(request.value));
  dialogo.setTextEchoMode(request.password ? QLineEdit::Password : QLineEdit::Normal);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  return dialogo.textValue().toStdString();
}

// "Description|PATTERN|…" as Qt writes it: "Description (PATTERN);;…".
QString filtroQt(const std::string& filtro) {
  const QStringList partes = QString::fromStdString(filtro).split(QLatin1Char('|'));
  QStringList filtros;
  for (int i = 0; i + 1 < partes.size(); i += 2) {
    filtros << partes[i] + QStringLiteral(" (") + QString(partes[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filtros.join(QStringLiteral(";;"));
}

// The file dialog of both requests; an open dialog takes existing files only.
std::optional<std::string> escolheArquivo(QFileDialog::AcceptMode modo, const std::string& titulo,
                                          const std::string& nome, const std::string& filtro,
                                          const std::string& extensao) {
  restauraAplicacao();
  QFileDialog dialogo(QApplication::activeWindow(), QString::fromStdString(titulo));
  dialogo.setAcceptMode(modo);
  if (modo == QFileDialog::AcceptOpen) dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setNameFilter(filtroQt(filtro));
  dialogo.setDefaultSuffix(QString::fromStdString(extensao));
  dialogo.selectFile(QString::fromStdString(nome));
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return std::nullopt;
  return dialogo.selectedFiles().first().toStdString();
}

std::optional<std::string> mostraSalvar(const plat::ui::SaveFileRequest& request) {
  if (foraDaThreadDaInterface()) return plat::ui::headlessSaveFileName(request);
  return escolheArquivo(QFileDialog::AcceptSave, request.title, request.fileName, request.filter,
                        request.defaultExtension);
}

std::optional<std::string> mostraAbrir(const plat::ui::OpenFileRequest& request) {
  if (foraDaThreadDaInterface()) return plat::ui::headlessOpenFileName(request);
  return escolheArquivo(QFileDialog::AcceptOpen, request.title, request.fileName, request.filter,
                        request.defaultExtension);
}

// The pointer as the application's override cursor: the hourglass is one
// pushed wait cursor, Default pops it again. A caller puts back what it was
// answered, so the pushes and pops pair up; another override of the same
// shape counts as the hourglass and is left alone.
plat::ui::Cursor trocaCursor(plat::ui::Cursor novo) {
  if (foraDaThreadDaInterface()) return plat::ui::Cursor::Default;
  const QCursor* atual = QGuiApplication::overrideCursor();
  const bool ocupado = atual && atual->shape() == Qt::WaitCursor;
  if (novo == plat::ui::Cursor::HourGlass && !ocupado) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  if (novo == plat::ui::Cursor::Default && ocupado) QGuiApplication::restoreOverrideCursor();
  return ocupado ? plat::ui::Cursor::HourGlass : plat::ui::Cursor::Default;
}

}  // namespace

void setUpMessageBox(QMessageBox& box, const plat::ui::MessageRequest& request) {
  box.setWindowTitle(request.title.empty() ? QGuiApplication::applicationDisplayName()
                                           : QString::fromStdString(request.title));
  box.setText(QString::fromStdString(request.text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(iconeQt(request.icon));
  for (const BotaoQt& b : kBotoes) {
    if (!(request.buttons & b.nosso)) continue;
    QPushButton* botao = box.addButton(b.qt);
    botao->setText(QString::fromUtf8(b.texto));
    if (b.nosso == request.defaultButton) box.setDefaultButton(botao);
  }
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
}

void installDialogHandlers(DialogMode mode) {
  if (mode == DialogMode::AlwaysShow || !isWindowless()) {
    plat::ui::setMessageHandler(mostraCaixa);
    plat::ui::setInputHandler(mostraEntrada);
    plat::ui::setSaveFileHandler(mostraSalvar);
    plat::ui::setOpenFileHandler(mostraAbrir);
  } else {
    plat::ui::setMessageHandler({});
    plat::ui::setInputHandler({});
    plat::ui::setSaveFileHandler({});
    plat::ui::setOpenFileHandler({});
  }
  // Only an X server lets a client change the display's mode; Wayland
  // refuses it, and offscreen or minimal have no display to change.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    plat::ui::setDisplayModeHandler(trocaModoTelaX11);
  } else {
    plat::ui::setDisplayModeHandler({});
  }
  plat::ui::setBeepHandler([] { QApplication::beep(); });
  plat::ui::setCursorHandler(trocaCursor);
  // Queued, so the event loop ends after the current event; asked before the
  // loop runs, it ends the loop as soon as it starts.
  plat::ui::setQuitHandler([] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
  });
}

void removeDialogHandlers() {
  plat::ui::setMessageHandler({});
  plat::ui::setInputHandler({});
  plat::ui::setSaveFileHandler({});
  plat::ui::setOpenFileHandler({});
  plat::ui::setDisplayModeHandler({});
  plat::ui::setBeepHandler({});
  plat::ui::setQuitHandler({});
  plat::ui::setCursorHandler({});
}

}  // namespace qwvcl::ui
