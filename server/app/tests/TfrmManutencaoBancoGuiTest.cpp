// The database window at start-up: it runs the driver by itself and closes;
// a failure shows its message, asks the program to end and closes too.

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/TempDir.h"
#include "server/app/tests/ProgramaTeste.h"
#include "server/app/ui/TfrmManutencaoBanco.h"
#include "server/persistence/TBancoDados.h"
#include "server/persistence/TManutencaoBanco.h"

namespace {

class ManutencaoBancoDb : public ::testing::Test {
 protected:
  ManutencaoBancoDb() {
    const auto s = db_.settings();
    banco_.setDireruzi(s.host);
    banco_.setPorta(s.port);
    banco_.setUsuario(s.user);
    banco_.setSenha(s.password);
    banco_.setBanco(db_.name());
    plat::db::define("pg_qw", s);
    plat::ui::setQuitHandler([this] { ++pedidosFim_; });
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) { log_ += t + "\n"; });
  }
  ~ManutencaoBancoDb() override {
    plat::ui::setQuitHandler({});
    plat::ui::setLogSink({});
    plat::db::undefine("pg_qw");
  }

  plat::testdb::TestDatabase db_;
  TBancoDados banco_;
  int pedidosFim_ = 0;
  std::string log_;
};

TEST_F(ManutencaoBancoDb, AtStartUpItRunsByItselfAndClosesOnSuccess) {
  TfrmManutencaoBanco janela(banco_, nullptr);
  janela.driver().setDiretorioExecutavel(VORN_PASTA_PROGRAMA);
  janela.exec();
  EXPECT_TRUE(janela.sucesso()) << log_;
  EXPECT_EQ(pedidosFim_, 0);
}

TEST_F(ManutencaoBancoDb, AFailureShowsItsMessageAndAsksTheProgramToEnd) {
  vorn_test::TempDir tmp("vorn-servidor");  // no definition files here
  TfrmManutencaoBanco janela(banco_, nullptr);
  janela.driver().setDiretorioExecutavel(tmp.path());
  janela.exec();
  EXPECT_FALSE(janela.sucesso());
  EXPECT_EQ(pedidosFim_, 1);
  EXPECT_NE(log_.find("Não foi possível converter a base de dados. Por favor, reinstale o sistema."), std::string::npos)
      << log_;
}

}  // namespace

// Opened from the menu nothing runs until the operator clicks, and the window
// does not say "Aguarde..." meanwhile.
TEST_F(ManutencaoBancoDb, FromTheMenuItWaitsForAClickWithoutSayingAguarde) {
  TfrmManutencaoBanco janela(banco_, nullptr);
  auto textos = [&] {
    QStringList t;
    for (QLabel* l : janela.findChildren<QLabel*>())
      if (!l->isHidden()) t << l->text();
    return t.join(QLatin1Char('|'));
  };
  EXPECT_EQ(textos(), QStringLiteral("Verificando Banco de Dados. Aguarde..."));
  janela.habilitarManutencao();
  EXPECT_FALSE(textos().contains(QStringLiteral("Aguarde"))) << textos().toStdString();
  EXPECT_FALSE(textos().isEmpty());
}
