// The installation centre opened from the main window's menu knows, through
// the update task, which downloaded versions are installed already.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/Versao.h"
#include "server/core/ui/TfrmVersoes.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TQuery.h"
#include "tests/GuiTestSupport.h"

namespace {

// Members are built in declaration order, so recursos_ can take the folder of tmp_. The window
// comes last, in the constructor body, once the pool and the drive mapping exist.
class PrincipalVersoesDb : public ::testing::Test {
 protected:
  PrincipalVersoesDb() : recursos_(tmp_.path()) {
    plat::db::define("pg_qw", db_.settings());
    plat::PathMapper mapa;
    mapa.mapDrive('D', tmp_.path());
    plat::PathMapper::setGlobal(mapa);
    frm_ = std::make_unique<TfrmPrincipal>(recursos_, tmp_.path());
  }
  ~PrincipalVersoesDb() override {
    // The window goes first, while the pool and the drive mapping it was built under still exist.
    frm_.reset();
    plat::PathMapper::setGlobal({});
    plat::db::undefine("pg_qw");
  }

  // Replaces the system's update rows. The sigla must be in upper case, since the queries compare
  // it with upper(sigla); with an unknown one the INSERT selects nothing and adds no row. For VORN
  // the stored path is D:\ATUALIZACOES\InstalarVORN.exe, which the D mapping leads to the file
  // written here.
  void linha(const std::string& sigla, const std::string& versao) {
    const std::string nome = "Instalar" + sigla + ".exe";
    std::filesystem::create_directories(tmp_.path() / "ATUALIZACOES");
    std::ofstream(tmp_.path() / "ATUALIZACOES" / nome) << "MZ";
    TQuery q;
    q.execSQL(
        "DELETE FROM tb_atualizacoes WHERE id_sistema = (SELECT id_sistema FROM tb_sistemas WHERE upper(sigla) = $1)",
        {sigla});
    q.execSQL("INSERT INTO tb_atualizacoes (id_sistema, revisao, versao, resumo, hash, caminho_arquivo) "
              "SELECT id_sistema, '1', $2, '', '', $3 FROM tb_sistemas WHERE upper(sigla) = $1",
              {sigla, versao, "D:\\ATUALIZACOES\\" + nome});
  }

  vorn_test::TempDir tmp_{"vorn-versoes"};
  plat::testdb::TestDatabase db_;
  TDMRecursosDB recursos_;
  std::unique_ptr<TfrmPrincipal> frm_;
};

}  // namespace

TEST_F(PrincipalVersoesDb, TheServersOwnVersionShowsAsInstalled) {
  linha("VORN", VERSAO);
  linha("EFQW", "9.99");
  std::map<std::string, int> estados;
  std::string titulo;
  // Queued before the trigger because the menu entry opens the dialog with exec(), which blocks;
  // the timer fires inside that nested event loop.
  QTimer::singleShot(0, [&] {
    QWidget* ativa = QApplication::activeModalWidget();
    if (ativa) titulo = ativa->windowTitle().toStdString();
    if (auto* janela = dynamic_cast<TfrmVersoes*>(ativa)) {
      for (const auto& v : janela->central().versoes()) estados[v.sigla] = v.estado;
      // As an office user sees it: nothing blank, no stray "&", no cut text.
      vorn::gui::salvarTela(*janela, "versoes");
      for (const std::string& falta : vorn::gui::faltasVisuais(*janela)) ADD_FAILURE() << falta;
    }
    // Closes whatever modal window is up, even one of another type, or trigger() would not return.
    if (ativa) ativa->close();
  });
  QAction* entrada = nullptr;
  for (QAction* menu : frm_->menuBar()->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->text() == QStringLiteral("&Versões")) entrada = a;
  ASSERT_NE(entrada, nullptr);
  entrada->trigger();
  EXPECT_EQ(titulo, "Central de instalação de versões");
  // Checked before the lookups, as operator[] would insert a missing sigla with state 0.
  ASSERT_EQ(estados.size(), 2u);
  EXPECT_EQ(estados["VORN"], TCentralVersoes::instalada);
  EXPECT_EQ(estados["EFQW"], TCentralVersoes::disponivel);
}
