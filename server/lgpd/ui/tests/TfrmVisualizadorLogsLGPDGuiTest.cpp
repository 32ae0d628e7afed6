// The viewer window offscreen, against a database of its own.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/lgpd/ui/TfrmVisualizadorLogsLGPD.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// Drives the log viewer window from its opening state through a choice in each list, a query, a
// cell double-click and an export, against a test database and a temporary folder. The fixture
// installs a message handler that stores each text in mensagens and answers with the default
// button, so no dialog waits for a user and the test can read the last message. Its destructor
// takes the handler out again, since the lambda holds the fixture's own pointer.
class VisualizadorLGPDDb : public BancoTeste {
 protected:
  VisualizadorLGPDDb() {
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
  }
  ~VisualizadorLGPDDb() override { plat::ui::setMessageHandler({}); }

  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the helper emits it
  // by hand to set off the window's handler.
  void escolher(QComboBox* combo, const QString& texto) {
    combo->setCurrentIndex(combo->findText(texto));
    emit combo->activated(combo->currentIndex());
  }

  vorn_test::TempDir pasta_;
  std::vector<std::string> mensagens;
};

}  // namespace

TEST_F(VisualizadorLGPDDb, CascadeQueryAndGrid) {
  TPersisteLogsLGPD().inserirGrupo("G1", 10003);
  const int g = TPersisteLogsLGPD().getIdGrupo("G1", 10003);
  TPersisteLogsLGPD().inserirUsuario(1, "Ana");
  TPersisteLogsLGPD().inserirLog(10003, 1, g, "05/03/2021 09:05:07", 1, 12, "CLIENTES", 44, "a");
  TfrmVisualizadorLogsLGPD frm(nullptr, pasta_.path());
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("Consultar Logs LGPD"));
  EXPECT_TRUE(frm.cbsistema->isEnabled());
  EXPECT_FALSE(frm.cbgrupo->isEnabled());
  EXPECT_FALSE(frm.cbusuario->isEnabled());
  EXPECT_FALSE(frm.cbarquivo->isEnabled());
  EXPECT_FALSE(frm.btnconsultar->isEnabled());
  EXPECT_TRUE(frm.btnExportar->isEnabled());
  // One row stands before any query, so the first log found lands in row 1.
  EXPECT_EQ(frm.GridLogs->rowCount(), 1);

  // G1 was stored under 10003, the id of EFQW, so ATQW has no group to offer.
  escolher(frm.cbsistema, QStringLiteral("ATQW"));
  EXPECT_FALSE(frm.cbgrupo->isEnabled());
  EXPECT_EQ(frm.cbgrupo->itemText(0), QStringLiteral("Nenhum Grupo localizado."));
  EXPECT_EQ(mensagens.back(), "Nenhum grupo localizado.");

  escolher(frm.cbsistema, QStringLiteral("EFQW"));
  ASSERT_TRUE(frm.cbgrupo->isEnabled());
  escolher(frm.cbgrupo, QStringLiteral("G1"));
  // findText is case-sensitive by default: the user stored as "Ana" has to be listed as "ANA".
  escolher(frm.cbusuario, QStringLiteral("ANA"));
  EXPECT_TRUE(frm.cbarquivo->isEnabled());
  EXPECT_TRUE(frm.btnconsultar->isEnabled());
  frm.btnconsultar->click();
  ASSERT_EQ(frm.GridLogs->rowCount(), 2);
  EXPECT_EQ(frm.GridLogs->item(1, 1)->text(), QStringLiteral("Altera\u00e7\u00f5es"));
  EXPECT_EQ(frm.GridLogs->item(1, 2)->text(), QStringLiteral("Cadastro de Clientes"));
  // The window is never shown, so isVisible() would be false regardless; isHidden() tells whether
  // the label itself was hidden.
  EXPECT_TRUE(frm.lbCarregando->isHidden());
  emit frm.GridLogs->cellDoubleClicked(1, 6);
  EXPECT_EQ(mensagens.back(), "a");
  frm.btnExportar->click();
  EXPECT_TRUE(std::filesystem::exists(pasta_.path() / "logLGPDatual.txt"));
  // No desktop to open it offscreen: the user is told where it is.
  EXPECT_EQ(mensagens.back(), "Arquivo gravado em:\n" + (pasta_.path() / "logLGPDatual.txt").string());
  escolher(frm.cbarquivo, QStringLiteral("CLIENTES"));
  EXPECT_EQ(frm.GridLogs->rowCount(), 1);
}
