// The main window's command that empties the preserved access logs, on the
// offscreen platform against a database of its own.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/TempDir.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TQuery.h"
#include "tests/GuiTestSupport.h"

namespace {

// Triggers the main window's LGPD log commands by their menu text and checks the viewer, the
// confirmation question and the rows left in the database. The pool "pg_qw" is defined before the
// window is created and undefined after it is gone. Tests that answer messages install their own
// handler, which the destructor removes because it refers to the test's local variables.
class PrincipalLGPDDb : public ::testing::Test {
 protected:
  PrincipalLGPDDb() : recursos_(tmp_.path()) {
    plat::db::define("pg_qw", db_.settings());
    frm_ = std::make_unique<TfrmPrincipal>(recursos_, tmp_.path());
  }
  ~PrincipalLGPDDb() override {
    frm_.reset();
    plat::ui::setMessageHandler({});
    plat::db::undefine("pg_qw");
  }

  // One insert for each of the five tables that linhas() adds up, so a filled database counts 5
  // and an emptied one 0.
  void encher() {
    TPersisteLogsLGPD().inserirGrupo("G", 10001);
    TPersisteLogsLGPD().inserirUsuario(1, "A");
    TPersisteLogsLGPD().inserirLog(10001, 1, 1, "x", 0, 1, "FUNCI", 1, "0");
    TPersisteLogsLGPD().inserirUltimoCodigoLido(10001, 1, 1, 1);
    TPersisteLogsLGPD().inserirUltimoCodigoExpurgado(10001, 1, 1, 1);
  }
  int linhas() {
    TQuery q;
    return q
        .open("SELECT (SELECT count(*) FROM tb_lgpd_grupos) + (SELECT count(*) FROM tb_lgpd_usuarios) + "
              "(SELECT count(*) FROM tb_lgpd_logs) + (SELECT count(*) FROM tb_lgpd_ultimo_cod_lido) + "
              "(SELECT count(*) FROM tb_lgpd_ultimo_cod_lido_expurgo)")[0][0]
        .asInt();
  }
  // Looks only at direct entries of the top-level menus, not at submenus, and needs the exact
  // text. The return on the first match keeps FAIL for the case where nothing matched; FAIL ends
  // this helper, not the calling test.
  void acionar(const QString& texto) {
    for (QAction* menu : frm_->menuBar()->actions())
      if (menu->menu())
        for (QAction* a : menu->menu()->actions())
          if (a->text() == texto) return a->trigger();
    FAIL() << texto.toStdString();
  }

  vorn_test::TempDir tmp_{"vorn-servidor"};
  plat::testdb::TestDatabase db_;
  TDMRecursosDB recursos_;
  std::unique_ptr<TfrmPrincipal> frm_;
};

}  // namespace

TEST_F(PrincipalLGPDDb, ConsultingOpensTheViewer) {
  const vorn::gui::JanelaModal aberta =
      vorn::gui::janelaModalDe([&] { acionar(QStringLiteral("Consultar Logs LGPD")); });
  EXPECT_EQ(aberta.titulo, QStringLiteral("Consultar Logs LGPD"));
  EXPECT_EQ(aberta.pai, frm_.get()) << "the viewer is the main window's";
}

TEST_F(PrincipalLGPDDb, DeletingAllLogsAsksFirst) {
  encher();
  const std::string pergunta =
      "A exclus\u00e3o de todos os logs LGPD n\u00e3o pode ser desfeita.\nConfirmar mesmo assim?";
  // "No" must come first: the tables are filled once, and its 5 surviving rows are what "Yes" then
  // deletes.
  for (const plat::ui::Button resposta : {plat::ui::No, plat::ui::Yes}) {
    std::vector<std::string> mensagens;
    plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return resposta;
    });
    acionar(QStringLiteral("Deletar Todos Logs LGPD"));
    // "Sim" deletes and then says so.
    const std::vector<std::string> esperadas = resposta == plat::ui::Yes
                                                   ? std::vector<std::string>{pergunta, "Logs LGPD deletados."}
                                                   : std::vector<std::string>{pergunta};
    // Comparing the whole list also catches a missing or extra message: one text after "No", two
    // after "Yes".
    EXPECT_EQ(mensagens, esperadas);
    EXPECT_EQ(linhas(), resposta == plat::ui::Yes ? 0 : 5);
  }
}

// The entries close the "Funcionalidades" menu, after "Verificar Conversões".
TEST_F(PrincipalLGPDDb, TheEntriesCloseTheFuncionalidadesMenu) {
  QStringList textos;
  for (QAction* menu : frm_->menuBar()->actions())
    if (menu->menu() && menu->text() == QStringLiteral("&Funcionalidades"))
      for (QAction* a : menu->menu()->actions()) textos << a->text();
  // Keeps the start index below from going negative when the menu was not found or is too short.
  ASSERT_GE(textos.size(), 3);
  // Separators are actions too, with empty text, so one among the last three entries would fail
  // this comparison.
  EXPECT_EQ(textos.mid(textos.size() - 3),
            (QStringList{QStringLiteral("V&erificar Conversões"), QStringLiteral("Consultar Logs LGPD"),
                         QStringLiteral("Deletar Todos Logs LGPD")}));
}
