/*
 * Sends error texts through TraduzMensagens with real message boxes and checks the outcomes: shown
 * in translation, dropped in silence, or treated as a final error that closes the program or fails
 * the operation. A test arms the watcher before the call, because the box blocks until the watcher
 * clicks it. Afterwards encerrouEmSeguida turns the event loop to find out whether a quit was
 * asked for.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Substr.h"
#include "tests/GuiTestSupport.h"

namespace {

const QString kAviso = "\r\n\r\nATENÇÃO: Problema não pode ser recuperado. Sistema será fechado.";

struct Mostrada {
  bool apareceu = false;
  QString titulo, texto;
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  int botoes = 0;
};

// The callback writes into m, which must outlive the wait. Tests that expect no box shorten the
// wait to 300 ms.
void observaEFecha(Mostrada& m, int esperaMs = 5000) {
  vorn::gui::onNextModal(
      [&m](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Leaves only this callback; apareceu then stays false.
        ASSERT_NE(box, nullptr);
        m.apareceu = true;
        m.titulo = box->windowTitle();
        m.texto = box->text();
        m.icone = box->icon();
        m.botoes = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
      },
      esperaMs);
}

// Runs the event loop until quit or the time runs out; true when asked to quit.
bool encerrouEmSeguida() {
  // The guard ends the loop with code 1 after 300 ms, while a requested quit ends it with 0, so
  // the code tells which came first.
  QTimer guarda;
  guarda.setSingleShot(true);
  QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guarda.start(300);
  return QApplication::exec() == 0;
}

class TraduzMensagensGui : public ::testing::Test {
 protected:
  void SetUp() override {
    qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
    setTratamentoErroFinal(TratamentoErroFinal::FecharPrograma);
  }
  // Both settings outlast a test, so they are put back for whatever runs next.
  void TearDown() override {
    qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
    setTratamentoErroFinal(TratamentoErroFinal::FalharOperacao);
  }
};

TEST_F(TraduzMensagensGui, FrameworkMessageIsShownInPortuguese) {
  Mostrada m;
  observaEFecha(m);
  TraduzMensagens("Field 'Nome' must have a value");
  ASSERT_TRUE(m.apareceu);
  EXPECT_EQ(m.texto, "Campo 'Nome' deve ter algum conteúdo");
  EXPECT_EQ(m.titulo, "MENSAGEM");
  EXPECT_EQ(m.icone, QMessageBox::Critical);
  EXPECT_EQ(m.botoes, 1);
  EXPECT_FALSE(encerrouEmSeguida());  // the program goes on
}

TEST_F(TraduzMensagensGui, SilentMarkerShowsNothing) {
  Mostrada m;
  observaEFecha(m, 300);
  TraduzMensagens("ABORT_SILENT");
  EXPECT_FALSE(m.apareceu);
  EXPECT_FALSE(encerrouEmSeguida());
  // Checked again because the loop has turned since, and a box opened late would have appeared by
  // now.
  EXPECT_FALSE(m.apareceu);
}

TEST_F(TraduzMensagensGui, FinalErrorIsShownWithTheNoticeAndClosesTheProgram) {
  Mostrada m;
  observaEFecha(m);
  TraduzMensagens("Access violation at address 0040 in module x. Read of address 0000");
  ASSERT_TRUE(m.apareceu);
  // Only the known phrases are translated: the address and "in module x" pass through as they
  // came.
  EXPECT_EQ(m.texto, "Violação de endereço 0040 in module x. Leitura do endereço 0000" + kAviso);
  EXPECT_TRUE(encerrouEmSeguida());
}

TEST_F(TraduzMensagensGui, ServerLogsAFinalErrorAndFailsTheOperation) {
  setTratamentoErroFinal(TratamentoErroFinal::FalharOperacao);
  std::vector<std::string> log;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });
  Mostrada m;
  observaEFecha(m, 300);
  EXPECT_THROW(TraduzMensagens("QWErroFinalArquivo inválido"), plat::Exception);
  plat::ui::setLogSink({});
  // The leading QWErroFinal marks the error as final and is cut from the logged text.
  EXPECT_EQ(log, std::vector<std::string>{"Arquivo inválido"});
  EXPECT_FALSE(encerrouEmSeguida());
  EXPECT_FALSE(m.apareceu);
}

}  // namespace
