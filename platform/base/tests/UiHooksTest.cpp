/*
 * Checks how the plat::ui functions behave with no handler installed and how they pass a request
 * on once one is set. Without a handler a question is answered with its default or as cancelled,
 * and the log sink shows what was reported. The sink and the handlers stay installed between calls
 * and capture locals of the test by reference, so each test ends by setting them back to empty.
 * The number of logged lines is the main evidence: it must stop growing when a handler takes over.
 */
#include "platform/base/UiHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UiHooks, HeadlessAnswersTheDefaultAndLogs) {
  std::vector<std::string> lines;
  // The sink holds a reference to lines, so it has to be replaced before lines goes out of scope
  // at the end of the test.
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  plat::ui::MessageRequest box;
  box.title = "Atenção";
  box.text = "Deseja continuar?";
  box.icon = plat::ui::Icon::Question;
  // The buttons are flags joined into one mask, while the default is a single button out of that
  // mask.
  box.buttons = plat::ui::Yes | plat::ui::No;
  box.defaultButton = plat::ui::No;
  EXPECT_EQ(plat::ui::showMessage(box), plat::ui::No);
  // A text question has no default button to fall back on, so with nobody to ask it counts as
  // cancelled and yields no value.
  EXPECT_EQ(plat::ui::inputQuery({"Senha", "Informe a senha", "", true}), std::nullopt);
  // Stops the test here if a line is missing, since the next checks index both entries.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Atenção: Deseja continuar? (sem janela para perguntar; resposta automática: Não)");
  EXPECT_EQ(lines[1], "Senha: Informe a senha (sem janela para perguntar; resposta automática: Cancelar)");

  // With a handler the default no longer matters: the box still proposes No, and the Yes of the
  // handler comes back.
  plat::ui::setMessageHandler([](const plat::ui::MessageRequest&) { return plat::ui::Yes; });
  EXPECT_EQ(plat::ui::showMessage(box), plat::ui::Yes);
  plat::ui::setMessageHandler({});
  plat::ui::setLogSink({});
}

TEST(UiHooks, HeadlessQuestionsSayTheAnswerTakenAndPlainMessagesStayAsTheyAre) {
  std::vector<std::string> lines;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  struct Caso {
    unsigned buttons;
    plat::ui::Button defaultButton;
    const char* line;
  };
  // The first row offers a single button, so there was no choice to report and the text is logged
  // unchanged. The other rows offer two or more, and the log names the default that was taken.
  const Caso casos[] = {
      {plat::ui::Ok, plat::ui::Ok, "Feito."},
      {plat::ui::Yes | plat::ui::No, plat::ui::Yes, "Feito. (sem janela para perguntar; resposta automática: Sim)"},
      {plat::ui::Ok | plat::ui::Cancel, plat::ui::Cancel,
       "Feito. (sem janela para perguntar; resposta automática: Cancelar)"},
      {plat::ui::Abort | plat::ui::Retry | plat::ui::Ignore, plat::ui::Retry,
       "Feito. (sem janela para perguntar; resposta automática: Repetir)"},
      {plat::ui::Yes | plat::ui::No | plat::ui::YesToAll | plat::ui::NoToAll, plat::ui::NoToAll,
       "Feito. (sem janela para perguntar; resposta automática: Não para todos)"},
  };
  for (const Caso& c : casos) {
    plat::ui::MessageRequest box;
    box.text = "Feito.";
    box.buttons = c.buttons;
    box.defaultButton = c.defaultButton;
    EXPECT_EQ(plat::ui::showMessage(box), c.defaultButton);
    // back() on an empty vector is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
  // The "12" in the request is not handed back as if the user had confirmed it; the answer is
  // still no value.
  EXPECT_EQ(plat::ui::inputQuery({"Código", "Informe o código", "12", false}), std::nullopt);
  EXPECT_EQ(lines.back(), "Código: Informe o código (sem janela para perguntar; resposta automática: Cancelar)");
  plat::ui::setLogSink({});
}

TEST(UiHooks, BeepAndQuitReachTheInstalledHandlersOnly) {
  std::vector<std::string> lines;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  plat::ui::beep();         // headless: silent
  plat::ui::requestQuit();  // headless: only a log line, the program goes on
  // The one line comes from requestQuit; beep adds none.
  EXPECT_EQ(lines.size(), 1u);

  int beeps = 0, quits = 0;
  plat::ui::setBeepHandler([&] { ++beeps; });
  plat::ui::setQuitHandler([&] { ++quits; });
  plat::ui::beep();
  plat::ui::requestQuit();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(quits, 1);
  // Still the single line from the headless calls: an installed handler replaces the log message.
  EXPECT_EQ(lines.size(), 1u);
  plat::ui::setBeepHandler({});
  plat::ui::setQuitHandler({});
  plat::ui::setLogSink({});
}

TEST(UiHooks, DocumentsOpenOnlyThroughTheInstalledHandler) {
  std::vector<std::string> lines, opened;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  plat::ui::openDocument("/tmp/x/PESSOA.xlsx");  // headless: the file named, nothing opened
  ASSERT_EQ(lines.size(), 1u);
  // Only the path is looked for, so the wording around it may change without breaking the test.
  EXPECT_NE(lines[0].find("/tmp/x/PESSOA.xlsx"), std::string::npos);

  plat::ui::setOpenDocumentHandler([&](const std::string& path) { opened.push_back(path); });
  plat::ui::openDocument("/tmp/x/PESSOA.xlsx");
  // Comparing the whole vector proves that the handler ran once and that the earlier headless call
  // was not queued for it.
  EXPECT_EQ(opened, std::vector<std::string>{"/tmp/x/PESSOA.xlsx"});
  EXPECT_EQ(lines.size(), 1u);
  plat::ui::setOpenDocumentHandler({});
  plat::ui::setLogSink({});
}

}  // namespace

namespace {

TEST(UiHooks, SaveDialogIsCancelledWithoutAHandler) {
  std::vector<std::string> lines;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  const plat::ui::SaveFileRequest pedido{"Salvar Estruturas QW", "STCLI.h", "Todos (*.*)|*.*", "H"};
  EXPECT_EQ(plat::ui::saveFileName(pedido), std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  // The log has to name the suggested file, so a reader can tell which save did not happen.
  EXPECT_NE(lines[0].find("STCLI.h"), std::string::npos);

  plat::ui::setSaveFileHandler(
      [](const plat::ui::SaveFileRequest& r) { return std::optional<std::string>("/tmp/" + r.fileName); });
  // The handler builds its answer from the request, so "/tmp/STCLI.h" shows that fileName reached
  // it and that its result came back unchanged.
  EXPECT_EQ(plat::ui::saveFileName(pedido), std::optional<std::string>("/tmp/STCLI.h"));
  EXPECT_EQ(lines.size(), 1u);
  plat::ui::setSaveFileHandler({});
  plat::ui::setLogSink({});
}

}  // namespace

namespace {

TEST(UiHooks, OpenDialogIsCancelledWithoutAHandler) {
  std::vector<std::string> lines;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  const plat::ui::OpenFileRequest pedido{"Carrega Relat\u00f3rio do disco.", "", "Formato QWR|*.QWR", "QWR"};
  EXPECT_EQ(plat::ui::openFileName(pedido), std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks that the line begins with
  // the title of the dialog.
  EXPECT_EQ(lines[0].rfind(pedido.title, 0), 0u);

  plat::ui::setOpenFileHandler(
      [](const plat::ui::OpenFileRequest& r) { return std::optional<std::string>("/tmp/X." + r.defaultExtension); });
  // "/tmp/X." plus the default extension QWR: the extension of the request arrived at the handler.
  EXPECT_EQ(plat::ui::openFileName(pedido), std::optional<std::string>("/tmp/X.QWR"));
  EXPECT_EQ(lines.size(), 1u);
  plat::ui::setOpenFileHandler({});
  plat::ui::setLogSink({});
}

TEST(UiHooks, DisplayModeChangesOnlyThroughTheInstalledHandler) {
  std::vector<std::string> lines;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& text) { lines.push_back(text); });
  // False reports that the mode was not changed, both for a new size and for a restore.
  EXPECT_FALSE(plat::ui::changeDisplayMode({1024, 768, false}));
  EXPECT_FALSE(plat::ui::changeDisplayMode({0, 0, true}));
  EXPECT_TRUE(lines.empty());  // headless: nothing to change, nothing to say

  std::vector<std::string> pedidos;
  plat::ui::setDisplayModeHandler([&](const plat::ui::DisplayModeRequest& r) {
    pedidos.push_back(r.restore ? "restaura" : std::to_string(r.width) + "x" + std::to_string(r.height));
    // Answers true for a size and false for a restore, so the two checks below can tell the
    // handler's own result from a fixed one.
    return !r.restore;
  });
  EXPECT_TRUE(plat::ui::changeDisplayMode({800, 600, false}));
  EXPECT_FALSE(plat::ui::changeDisplayMode({0, 0, true}));
  // The order matters too: the size request came first, and the restore is recognised by its flag
  // and not by its zero sizes.
  EXPECT_EQ(pedidos, (std::vector<std::string>{"800x600", "restaura"}));
  plat::ui::setDisplayModeHandler({});
  plat::ui::setLogSink({});
}

}  // namespace
