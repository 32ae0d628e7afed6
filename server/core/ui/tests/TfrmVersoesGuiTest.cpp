/*
 * Checks the version window against a real table in two situations: no versions at all, and one
 * version whose installer file does not exist. The window reads the table in its constructor, so
 * rows are inserted before it is built.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/core/ui/TfrmVersoes.h"
#include "server/core/ui/TfrmVisualizadorResumo.h"
#include "server/persistence/TQuery.h"
#include "tests/GuiTestSupport.h"

namespace {

// The window reads the list on a database of the test's own.
class TfrmVersoesDb : public testing::Test {
 protected:
  // db_ is built before this body runs and destroyed after the destructor's body, so pg_qw is
  // defined only while its database exists. The DELETE makes each test start from an empty list.
  TfrmVersoesDb() {
    plat::db::define("pg_qw", db_.settings());
    TQuery().execSQL("DELETE FROM tb_atualizacoes");
  }
  ~TfrmVersoesDb() override { plat::db::undefine("pg_qw"); }
  plat::testdb::TestDatabase db_;
};

TEST_F(TfrmVersoesDb, AnEmptyListShowsOnlyTheHeaderAndNoSummaryButton) {
  TfrmVersoes janela;
  EXPECT_EQ(janela.windowTitle(), "Central de instalação de versões");
  EXPECT_EQ(janela.grid->rowCount(), 0);
  EXPECT_EQ(janela.grid->horizontalHeaderItem(3)->text(), "Caminho Instalação");
  // isHidden reports the explicit hiding; isVisible would be false in either case, because the
  // window itself is never shown.
  EXPECT_TRUE(janela.btnVerResumo->isHidden());
  EXPECT_EQ(janela.gridDblClick(), TCentralVersoes::Resultado::naoIniciado);
}

TEST_F(TfrmVersoesDb, AMissingInstallerIsColouredAndAnEmptySummarySaysSo) {
  TQuery().execSQL("INSERT INTO tb_atualizacoes (id_sistema, revisao, versao, resumo, hash, caminho_arquivo) "
                   "VALUES (10003, '3137', '5.10', '', 'ABC', '/nao/existe/InstalarEFQW.exe')");
  TfrmVersoes janela;
  ASSERT_EQ(janela.grid->rowCount(), 1);
  EXPECT_EQ(janela.grid->item(0, 0)->text(), "EFQW");
  EXPECT_EQ(janela.grid->item(0, 0)->background().color(), QColor(238, 235, 200));
  EXPECT_EQ(janela.grid->item(0, 0)->foreground().color(), QColor(75, 75, 75));
  EXPECT_FALSE(janela.btnVerResumo->isHidden());

  std::string resumo, sistema;
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* v = dynamic_cast<TfrmVisualizadorResumo*>(w);
    ASSERT_NE(v, nullptr);
    resumo = v->mResumo->toPlainText().toStdString();
    sistema = v->lbSiglaSistema->text().toStdString();
    v->btnFechar->click();
  });
  janela.btnVerResumoClick();
  EXPECT_EQ(resumo, "Nenhum resumo para ser exibido.");
  EXPECT_EQ(sistema, "EFQW");
  // Row 0 has been current since construction, so this refusal concerns the version itself and not
  // a missing selection.
  EXPECT_EQ(janela.gridDblClick(), TCentralVersoes::Resultado::naoIniciado);
}

}  // namespace
