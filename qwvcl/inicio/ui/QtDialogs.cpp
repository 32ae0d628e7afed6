#include "qwvcl/inicio/ui/QtDialogs.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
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

// The extension of a type as the dialog lists it, "Formato PDF (*.PDF)":
// that of its first pattern; a type of any extension ("*.*", "*") gives
// `qualquer`.
QString extensaoDoTipo(const QString& tipo, const QString& qualquer) {
  const qsizetype abre = tipo.lastIndexOf(QLatin1Char('('));
  const qsizetype fecha = tipo.lastIndexOf(QLatin1Char(')'));
  if (abre < 0 || fecha < abre) return qualquer;
  const QString primeiro =
      tipo.mid(abre + 1, fecha - abre - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
  const qsizetype ponto = primeiro.lastIndexOf(QLatin1Char('.'));
  const QString extensao = ponto < 0 ? QString() : primeiro.mid(ponto + 1);
  if (extensao.isEmpty() || extensao.contains(QLatin1Char('*')) || extensao.contains(QLatin1Char('?')))
    return qualquer;
  return extensao;
}

// A name typed without an extension takes that of the type chosen when the
// dialog is confirmed, as a Windows save dialog gives it, so the format
// chosen is the format written; a type of any extension takes the request's.
class DialogoArquivo : public QFileDialog {
 public:
  DialogoArquivo(QWidget* pai, const QString& titulo, QString extensaoPadrao)
      : QFileDialog(pai, titulo), extensaoPadrao_(std::move(extensaoPadrao)) {
    setDefaultSuffix(extensaoPadrao_);
  }
  void accept() override {
    setDefaultSuffix(extensaoDoTipo(selectedNameFilter(), extensaoPadrao_));
    QFileDialog::accept();
  }

 private:
  QString extensaoPadrao_;
};

// The file dialog of both requests; an open dialog takes existing files only.
std::optional<std::string> escolheArquivo(QFileDialog::AcceptMode modo, const std::string& titulo,
                                          const std::string& nome, const std::string& filtro,
                                          const std::string& extensao) {
  restauraAplicacao();
  DialogoArquivo dialogo(QApplication::activeWindow(), QString::fromStdString(titulo),
                         QString::fromStdString(extensao));
  dialogo.setAcceptMode(modo);
  if (modo == QFileDialog::AcceptOpen) dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setNameFilter(filtroQt(filtro));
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
  // Window managers draw the title bold beside an icon and three buttons,
  // where Qt leaves 50 pixels: a short text ("Logs LGPD deletados.") made a
  // box too narrow for the program's name. The box is as wide as that at
  // least (a setting of the box's own, such as its icon, rebuilds the
  // layout: this comes last).
  constexpr int kIconeEBotoesDoTitulo = 160;
  QFont negrito = box.font();
  negrito.setBold(true);
  if (auto* grade = qobject_cast<QGridLayout*>(box.layout())) {
    const int largura = QFontMetrics(negrito).horizontalAdvance(box.windowTitle()) + kIconeEBotoesDoTitulo;
    grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grade->rowCount(), 0, 1,
                   grade->columnCount());
  }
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
