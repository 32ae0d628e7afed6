/*
 * Checks the dialog handlers and the start-up settings from the caller's side: a test calls the
 * plain function the programs use and compares its answer with what the window showed. A modal
 * call blocks until its window closes, so the reaction to that window is registered first with
 * onNextModal and runs while the call waits. The fixture gathers log lines, which tell a request
 * answered without a window from one that was shown. Handlers, log sink, display name and
 * environment belong to the whole process, so tests set what they depend on.
 */
#include "qwvcl/inicio/ui/QtDialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include "qwvcl/controls/TInputSen1.h"
#include "qwvcl/inicio/ui/QtSetup.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "tests/GuiTestSupport.h"

namespace {

// What a message box showed, copied while it was open, since the box may be gone once the call
// returns. padrao stays empty when the box has no default button.
struct CaixaVista {
  QString titulo, texto;
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  QStringList botoes;
  QString padrao;
};

// Answers the next message box with the given button, recording what it showed.
void responde(CaixaVista& vista, QMessageBox::StandardButton botao) {
  // vista is held by reference and must outlive the modal call; botao is copied because this
  // function returns before the box opens.
  vorn::gui::onNextModal([&vista, botao](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    vista.titulo = box->windowTitle();
    vista.texto = box->text();
    vista.icone = box->icon();
    for (QAbstractButton* b : box->buttons()) vista.botoes << b->text();
    // Sorted so that the comparison does not depend on the order in which the box lists its
    // buttons: "&Não" comes before "&Sim". The list is appended to, so a CaixaVista used for two
    // boxes holds the texts of both.
    vista.botoes.sort();
    if (box->defaultButton()) vista.padrao = box->defaultButton()->text();
    box->button(botao)->click();
  });
}

// Each test gets a fresh fixture and so an empty log. Tests choose their own DialogMode, and
// TearDown puts the automatic one back for whatever runs next.
class QtDialogsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });
  }
  void TearDown() override {
    qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    plat::ui::setLogSink({});
  }
  std::vector<std::string> log;
};

// In automatic mode without a window system, a question gets its default button and a text request
// gets no value. DefaultButton2 of Yes/No is No, hence IdNo. Each of the two requests leaves one
// log line, and no widget becomes visible.
TEST_F(QtDialogsGui, WindowlessPlatformKeepsTheHeadlessAnswers) {
  ASSERT_TRUE(qwvcl::ui::isWindowless());
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
  EXPECT_EQ(ShowMensagemBox("Reindexar?", "Arquivo", mb::YesNo | mb::DefaultButton2), mb::IdNo);
  EXPECT_EQ(plat::ui::inputQuery({"Senha", "Informe", "", true}), std::nullopt);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Arquivo: Reindexar? (sem janela para perguntar; resposta automática: Não)");
}

// AlwaysShow opens real boxes even on the windowless platform, which is what lets the tests press
// their buttons. The first answer is Yes although No is the default, so it can only come from the
// click.
TEST_F(QtDialogsGui, BoxShowsTheRequestAndAnswersThePressedButton) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  CaixaVista vista;
  responde(vista, QMessageBox::Yes);
  EXPECT_EQ(ShowMensagemBox("Excluir o registro?", "Atenção", mb::YesNo | mb::IconQuestion | mb::DefaultButton2),
            mb::IdYes);
  EXPECT_EQ(vista.titulo, "Atenção");
  EXPECT_EQ(vista.texto, "Excluir o registro?");
  EXPECT_EQ(vista.icone, QMessageBox::Question);
  EXPECT_EQ(vista.botoes, QStringList({"&Não", "&Sim"}));
  EXPECT_EQ(vista.padrao, "&Não");

  // Only the answer is checked this time, as vista still holds the first box's buttons. The empty
  // log shows that neither question took the path without a window.
  responde(vista, QMessageBox::No);
  EXPECT_EQ(ShowMensagemBox("Excluir o registro?", "Atenção", mb::YesNo), mb::IdNo);
  EXPECT_TRUE(log.empty());
}

TEST_F(QtDialogsGui, PlainMessageCarriesTheApplicationsTitle) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  // ShowMensagem receives no title, so the box falls back on this name. It is a setting of the
  // whole process and outlasts the test.
  QGuiApplication::setApplicationDisplayName("Vorn Backup");
  CaixaVista vista;
  responde(vista, QMessageBox::Ok);
  ShowMensagem("Cópia concluída");
  EXPECT_EQ(vista.titulo, "Vorn Backup");
  EXPECT_EQ(vista.texto, "Cópia concluída");
  EXPECT_EQ(vista.botoes, QStringList({"OK"}));
}

TEST_F(QtDialogsGui, InputDialogAnswersTheTextOrNothing) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  // The four values of the request are title, prompt, initial text and whether it is a password.
  // With false the standard input dialog is used and its text is visible.
  vorn::gui::onNextModal([](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->labelText(), "Informe o nome");
    EXPECT_EQ(d->textValue(), "Ana");
    EXPECT_EQ(d->textEchoMode(), QLineEdit::Normal);
    // Differs from the initial "Ana", so the answer must be the edited text and not the request's
    // own value.
    d->setTextValue("Bia");
    d->accept();
  });
  EXPECT_EQ(plat::ui::inputQuery({"Nome", "Informe o nome", "Ana", false}), std::optional<std::string>("Bia"));

  // Rejecting gives nullopt and not "Ana" or an empty string: callers can tell a cancel from a
  // text left blank.
  vorn::gui::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(plat::ui::inputQuery({"Nome", "Informe o nome", "Ana", false}), std::nullopt);
}

TEST_F(QtDialogsGui, OpenDialogAnswersAnExistingFileOrNothing) {
  vorn_test::TempDir pasta("abrir");
  const std::string arquivo = (pasta.path() / "MENSAL.QWR").string();
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // dialog, which accepts existing files only, looks for it.
  std::ofstream(arquivo) << "x";
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  const plat::ui::OpenFileRequest pedido{"Carrega Relat\u00f3rio do disco.", arquivo, "Formato QWR|*.QWR", "QWR"};
  vorn::gui::onNextModal([](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Carrega Relat\u00f3rio do disco."));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    // The request separates label and mask with a bar; "Formato QWR|*.QWR" becomes Qt's form
    // "Formato QWR (*.QWR)".
    EXPECT_EQ(d->nameFilters(), QStringList({"Formato QWR (*.QWR)"}));
    // QFileDialog declares accept as protected, while in QDialog it is public. The call is
    // virtual, so the file dialog's own checks still run. Nothing is selected here: the answer is
    // the file the request proposed.
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_EQ(plat::ui::openFileName(pedido), std::optional<std::string>(arquivo));

  vorn::gui::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(plat::ui::openFileName(pedido), std::nullopt);
  EXPECT_TRUE(log.empty());
}

// A name typed without an extension is written in the type chosen, as the
// preview's Salva offers them; a type of any extension takes the request's.
TEST_F(QtDialogsGui, SaveDialogWritesTheTypeChosen) {
  vorn_test::TempDir pasta("salvar");
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  const plat::ui::SaveFileRequest pedido{
      "Salva Relat\u00f3rio em Disco", (pasta.path() / "relatorio2").string(),
      "Formato QWR|*.QWR|Formato EMF (Enhanced Meta File)|*.EMF|Formato PDF|*.PDF|Todos (*.*)|*.*", "QWR"};
  // The filter to pick and the file name expected from "relatorio2". In the last row the label
  // already contains its mask, so the text has "(*.*)" twice, and as that mask gives no extension
  // the request's "QWR" is added.
  const struct {
    const char* tipo;
    const char* arquivo;
  } casos[] = {{"Formato PDF (*.PDF)", "relatorio2.PDF"},
               {"Formato EMF (Enhanced Meta File) (*.EMF)", "relatorio2.EMF"},
               {"Formato QWR (*.QWR)", "relatorio2.QWR"},
               {"Todos (*.*) (*.*)", "relatorio2.QWR"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    vorn::gui::onNextModal([&c](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->selectNameFilter(QString::fromUtf8(c.tipo));
      // selectNameFilter does nothing when the text is not in the list, so a misspelt filter would
      // otherwise go on with the type selected before.
      ASSERT_EQ(d->selectedNameFilter(), QString::fromUtf8(c.tipo));
      // Given without folder or extension: the folder expected in the answer is the one from the
      // request's path, and the extension the one of the filter.
      d->selectFile(QStringLiteral("relatorio2"));
      static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(plat::ui::saveFileName(pedido), std::optional<std::string>((pasta.path() / c.arquivo).string()));
  }
  EXPECT_TRUE(log.empty());
}

// The Type column says "Pasta" for a folder, and the Type and Size columns
// are as wide as their texts, in every file dialog.
TEST_F(QtDialogsGui, FileDialogsColumnsArePortugueseAndWhole) {
  vorn_test::TempDir pasta("colunas");
  std::filesystem::create_directory(pasta.path() / "Relatorios");
  // One folder and one file give the view exactly two rows, and 98,765 bytes give the Size column
  // a text of some length to be measured.
  std::ofstream(pasta.path() / "relatorio2.QWR") << std::string(98765, 'x');
  EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QString::fromStdString(pasta.path() / "Relatorios"))),
            "Pasta");
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  for (const bool salvar : {true, false}) {
    SCOPED_TRACE(salvar ? "salvar" : "abrir");
    // Set at the end of the callback only. An ASSERT inside the lambda leaves just the lambda, so
    // the flag tells whether all its steps were reached.
    bool visto = false;
    vorn::gui::onNextModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      auto* vista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(vista, nullptr);
      // The tree view with its columns is the one used in detail mode; the list mode has no Type
      // or Size column.
      d->setViewMode(QFileDialog::Detail);
      QAbstractItemModel* modelo = vista->model();
      // The folder's entries come from a thread of the dialog's model.
      auto tipo = [&](int linha) { return modelo->index(linha, 2, vista->rootIndex()).data().toString(); };
      // Waits with the event loop running, so the entries found by the other thread can arrive.
      // Both types must be filled in, because a row can exist before its details do.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        return modelo->rowCount(vista->rootIndex()) == 2 && !tipo(0).isEmpty() && !tipo(1).isEmpty();
      }));
      // Lets events still queued after the last entry be handled before the widths are read.
      QTest::qWait(50);
      QStringList tipos = {tipo(0), tipo(1)};
      // Looks in both rows, so the test does not depend on how the view sorts folders and files.
      EXPECT_TRUE(tipos.contains("Pasta")) << tipos.join(", ").toStdString();
      // Column 1 is Size and column 2 is Type. sizeHintForColumn is protected in QTreeView but
      // public in its base class, hence the cast.
      for (const int coluna : {1, 2}) {
        EXPECT_GE(vista->header()->sectionSize(coluna), static_cast<QAbstractItemView*>(vista)->sizeHintForColumn(coluna))
            << coluna;
      }
      visto = true;
      // The dialog must be closed for the call below to return. Its answer is ignored, as only the
      // columns matter here.
      qobject_cast<QDialog*>(w)->reject();
    });
    const std::string nome = (pasta.path() / "relatorio2.QWR").string();
    if (salvar)
      plat::ui::saveFileName({"Salva", nome, "Formato QWR|*.QWR|Todos (*.*)|*.*", "QWR"});
    else
      plat::ui::openFileName({"Carrega", nome, "Todos (*.*)|*.*", "QWR"});
    EXPECT_TRUE(visto);
  }
}

// A box is at least as wide as its title, drawn bold as window managers draw
// titles, and the icon and three buttons beside it, so a short text never
// cuts the program's name in the title bar.
TEST_F(QtDialogsGui, ABoxIsWideEnoughForItsTitle) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  QGuiApplication::setApplicationDisplayName("Voduzedo VORN");
  int largura = 0, titulo = 0;
  vorn::gui::onNextModal([&](QWidget* w) {
    largura = w->width();
    QFont negrito = w->font();
    negrito.setBold(true);
    // Measured from the title the window really has. For a title 120 pixels wide in bold, the box
    // must be at least 280 wide.
    titulo = QFontMetrics(negrito).horizontalAdvance(w->windowTitle());
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  // The empty title makes the box take the display name set above, as the programs' plain messages
  // do.
  plat::ui::showMessage({.title = "", .text = "Logs LGPD deletados."});
  EXPECT_GE(largura, titulo + 160);
}

// Off an X server a change of display mode answers false in both dialog modes, and does so without
// a log line. The first line makes sure the test runs on such a platform.
TEST_F(QtDialogsGui, DisplayModeIsLeftAloneOffAnXServer) {
  ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  for (auto modo : {qwvcl::ui::DialogMode::Automatic, qwvcl::ui::DialogMode::AlwaysShow}) {
    qwvcl::ui::installDialogHandlers(modo);
    EXPECT_FALSE(plat::ui::changeDisplayMode({1024, 768, false}));
    EXPECT_FALSE(plat::ui::changeDisplayMode({0, 0, true}));
  }
  EXPECT_TRUE(log.empty());
}

// The last value of the request, true, leads to TInputSen1 instead of QInputDialog. Keys are sent
// to the field itself, so both the typing and the confirmation by Enter are exercised.
TEST_F(QtDialogsGui, PasswordIsAskedInTheMaskedPrompt) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  vorn::gui::onNextModal([](QWidget* w) {
    auto* d = qobject_cast<TInputSen1*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Senha");
    EXPECT_EQ(d->Label1->text(), "Informe a senha");
    EXPECT_EQ(d->Edit1->echoMode(), QLineEdit::Password);
    QTest::keyClicks(d->Edit1, "segredo");
    QTest::keyClick(d->Edit1, Qt::Key_Return);  // Enter confirms
  });
  EXPECT_EQ(plat::ui::inputQuery({"Senha", "Informe a senha", "", true}), std::optional<std::string>("segredo"));

  // Closed without confirming is a cancel, whatever was typed.
  vorn::gui::onNextModal([](QWidget* w) {
    auto* d = qobject_cast<TInputSen1*>(w);
    ASSERT_NE(d, nullptr);
    // A text is entered first, so that nullopt proves it was thrown away and not that the field
    // was empty.
    d->Edit1->setText("segredo");
    d->BitBtn2->click();
  });
  EXPECT_EQ(plat::ui::inputQuery({"Senha", "Informe a senha", "", true}), std::nullopt);
  EXPECT_TRUE(log.empty());
}

// Widgets may be used only in the application's thread, so a question from another one is answered
// with its default even under AlwaysShow. The main thread is blocked in join meanwhile; a handler
// that waited for it would never return. After join the log can be read without a lock.
TEST_F(QtDialogsGui, OtherThreadsGetTheDefaultWithoutWaiting) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  int resposta = 0;
  std::thread t([&] { resposta = ShowMensagemBox("Continuar?", "Tarefa", mb::YesNo | mb::DefaultButton2); });
  t.join();
  EXPECT_EQ(resposta, mb::IdNo);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Tarefa: Continuar? (sem janela para perguntar; resposta automática: Não)");
}

TEST_F(QtDialogsGui, QuitEndsTheEventLoopAfterTheCurrentEvent) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
  bool seguiu = false;
  // Runs once exec has started its loop; a quit asked for before that would have no loop to end.
  QTimer::singleShot(0, [&] {
    plat::ui::requestQuit();
    seguiu = true;  // the current event finishes first
  });
  QTimer guarda;
  guarda.setSingleShot(true);
  // Ends the loop with 1 after five seconds, so a quit that does not work fails the comparison
  // with 0 instead of hanging the run.
  QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guarda.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(seguiu);
}

TEST(QtSetupGui, OldWindowsFacesUseLiberation) {
  struct Caso {
    const char* antiga;
    const char* nova;
  } casos[] = {{"MS Sans Serif", "Liberation Sans"},
               {"Tahoma", "Liberation Sans"},
               {"MS Serif", "Liberation Serif"},
               {"Courier New", "Liberation Mono"},
               {"Batang", "Liberation Serif"}};
  for (const Caso& c : casos) {
    // QFont keeps the name it was asked for; QFontInfo tells the family actually matched, so the
    // Liberation fonts must be installed where this runs.
    EXPECT_EQ(QFontInfo(QFont(c.antiga)).family(), c.nova) << c.antiga;
  }
}

// The start-up (gui_main's initialiseApplication) put Qt's own texts in
// Portuguese, whatever the session's language: the file dialogs and the text
// fields' context menu a user meets.
TEST(QtSetupGui, QtOwnTextsArePortuguese) {
  // Context and English text form the key of a translation and must match Qt's exactly, the
  // ampersand included. Without a match translate returns the English text, so a missing
  // translation shows up as a difference.
  struct Caso {
    const char* contexto;
    const char* ingles;
    const char* portugues;
  } casos[] = {{"QFileDialog", "Look in:", "Procurar em:"},
               {"QFileDialog", "File &name:", "&Nome do arquivo:"},
               {"QFileDialog", "Open", "Abrir"},
               {"QFileDialog", "Save As", "Salvar como"},
               {"QFileSystemModel", "Computer", "Computador"},
               {"QAbstractFileIconProvider", "Folder", "Pasta"},
               {"QPlatformTheme", "Cancel", "Cancelar"},
               {"QLineEdit", "&Copy", "&Copiar"},
               {"QLineEdit", "Select All", "Selecionar tudo"}};
  for (const Caso& c : casos)
    EXPECT_EQ(QCoreApplication::translate(c.contexto, c.ingles), QString::fromUtf8(c.portugues)) << c.ingles;
}

TEST(QtSetup, OffscreenOnlyWhenNothingNamesADisplay) {
  const char* nomes[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  // Values are copied, since setenv and unsetenv may invalidate the pointer getenv gave. nullopt
  // marks a variable that was not set, as distinct from an empty one.
  std::vector<std::optional<std::string>> guardados;
  for (const char* n : nomes) {
    const char* v = std::getenv(n);
    guardados.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  auto limpa = [&] {
    for (const char* n : nomes) unsetenv(n);
  };
  auto plataforma = [] {
    const char* v = std::getenv("QT_QPA_PLATFORM");
    return std::string(v ? v : "");
  };

  // Each case starts with all three variables removed and sets at most one, so the result depends
  // on that one alone. Only the first case may choose offscreen; the last must keep "minimal".
  limpa();
  qwvcl::ui::selectOffscreenWithoutDisplay();
  EXPECT_EQ(plataforma(), "offscreen");

  limpa();
  setenv("DISPLAY", ":0", 1);
  qwvcl::ui::selectOffscreenWithoutDisplay();
  EXPECT_EQ(plataforma(), "");

  limpa();
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  qwvcl::ui::selectOffscreenWithoutDisplay();
  EXPECT_EQ(plataforma(), "");

  limpa();
  setenv("QT_QPA_PLATFORM", "minimal", 1);
  qwvcl::ui::selectOffscreenWithoutDisplay();
  EXPECT_EQ(plataforma(), "minimal");

  // Cleared again before restoring, so a variable that was not set at the start does not keep a
  // value from the cases above.
  limpa();
  for (std::size_t i = 0; i < 3; ++i) {
    if (guardados[i]) setenv(nomes[i], guardados[i]->c_str(), 1);
  }
}

}  // namespace

TEST_F(QtDialogsGui, HourGlassIsTheOverrideCursorAndThePreviousPointerComesBack) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
  using plat::ui::Cursor;
  // The shape of the override cursor, or nullopt when there is none; overrideCursor returns a null
  // pointer then.
  auto forma = [] {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? std::optional<Qt::CursorShape>(c->shape()) : std::nullopt;
  };
  ASSERT_EQ(forma(), std::nullopt);
  EXPECT_EQ(plat::ui::setCursor(Cursor::HourGlass), Cursor::Default);
  EXPECT_EQ(forma(), Qt::WaitCursor);
  // A wait inside another keeps the outer hourglass when it ends.
  EXPECT_EQ(plat::ui::setCursor(Cursor::HourGlass), Cursor::HourGlass);
  // setCursor answers the previous pointer, and a wait ends by setting back what it was given. The
  // call before this one begins the inner wait and gets HourGlass; this one ends it, so the
  // hourglass stays.
  EXPECT_EQ(plat::ui::setCursor(Cursor::HourGlass), Cursor::HourGlass);
  EXPECT_EQ(forma(), Qt::WaitCursor);
  // Ends the outer wait with the Default it was given. One call is enough after three for the
  // hourglass, so override cursors do not pile up.
  EXPECT_EQ(plat::ui::setCursor(Cursor::Default), Cursor::HourGlass);
  EXPECT_EQ(forma(), std::nullopt);
  // Other threads leave the pointer alone.
  Cursor deOutra = Cursor::HourGlass;
  // deOutra starts as HourGlass, so finding Default afterwards proves that the call answered it.
  std::thread t([&] { deOutra = plat::ui::setCursor(Cursor::HourGlass); });
  t.join();
  EXPECT_EQ(deOutra, Cursor::Default);
  EXPECT_EQ(forma(), std::nullopt);
}
