// The main window's "Restaurar Cópias", an entry of the "Cópias de Segurança"
// submenu that the maintenance subsystem fills, on the offscreen platform
// against a database of its own.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/TempDir.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/persistence/TDMRecursosDB.h"
#include "tests/GuiTestSupport.h"

namespace {

// Finds the "Restaurar Cópias" entry in the main window's menus, triggers it and checks the modal
// window that opens. The window is built in the constructor's body, after the pool "pg_qw" is
// defined, and destroyed before the pool is undefined, so it never outlives its database.
class PrincipalCopiasDb : public ::testing::Test {
 protected:
  PrincipalCopiasDb() : recursos_(tmp_.path()) {
    plat::db::define("pg_qw", db_.settings());
    frm_ = std::make_unique<TfrmPrincipal>(recursos_, tmp_.path());
  }
  ~PrincipalCopiasDb() override {
    frm_.reset();
    plat::db::undefine("pg_qw");
  }

  vorn_test::TempDir tmp_{"vorn-servidor"};
  plat::testdb::TestDatabase db_;
  TDMRecursosDB recursos_;
  std::unique_ptr<TfrmPrincipal> frm_;
};

}  // namespace

TEST_F(PrincipalCopiasDb, RestoringCopiesOpensTheBackupHistoryOverTheMainWindow) {
  QAction* restaurar = nullptr;
  // The entry sits two levels down, and texts are compared with their "&" mnemonics, so renaming a
  // menu or moving its shortcut letter leaves `restaurar` null.
  for (QAction* menu : frm_->menuBar()->actions())
    if (menu->menu() && menu->text() == QStringLiteral("&Funcionalidades"))
      for (QAction* a : menu->menu()->actions())
        if (a->menu() && a->text() == QStringLiteral("&Cópias de Segurança"))
          for (QAction* e : a->menu()->actions())
            if (e->text() == QStringLiteral("Restaurar Cópias")) restaurar = e;
  ASSERT_NE(restaurar, nullptr);

  // The trigger goes through janelaModalDe, which hands back the title and parent of the modal
  // window it opened.
  const vorn::gui::JanelaModal aberta = vorn::gui::janelaModalDe([&] { restaurar->trigger(); });
  EXPECT_EQ(aberta.titulo, QStringLiteral("Cópias de Segurança"));
  EXPECT_EQ(aberta.pai, frm_.get());
}
