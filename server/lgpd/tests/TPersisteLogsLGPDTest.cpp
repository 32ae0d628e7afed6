// The preserved logs' tables against a database of its own per test.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/DatabaseError.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

class TPersisteLogsLGPDDb : public BancoTeste {
 protected:
  // PostgreSQL's count(*) is a bigint; the cast gives inteiro a plain int.
  int contar(const std::string& tabela) { return inteiro("SELECT count(*)::int FROM " + tabela); }
};

}  // namespace

// An id belongs to the pair of group and system, and 0 means the pair is not stored.
TEST_F(TPersisteLogsLGPDDb, GroupsGetTheirGeneratedIdPerSystem) {
  EXPECT_EQ(TPersisteLogsLGPD().getIdGrupo("GRUPO1", 10002), 0);
  TPersisteLogsLGPD().inserirGrupo("GRUPO1", 10002);
  const int id = TPersisteLogsLGPD().getIdGrupo("GRUPO1", 10002);
  EXPECT_GT(id, 0);
  EXPECT_EQ(id, inteiro("SELECT id FROM tb_lgpd_grupos WHERE grupo = 'GRUPO1'"));
  EXPECT_EQ(TPersisteLogsLGPD().getIdGrupo("GRUPO1", 10003), 0);  // same name, another system
  // The apostrophe would break a statement that pasted the name in unescaped.
  TPersisteLogsLGPD().inserirGrupo("D'AVILA", 10002);
  // Sorted by name although D'AVILA was inserted last, and every name ends in CR LF, including the
  // last one.
  EXPECT_EQ(TPersisteLogsLGPD().getGrupos(10002), "D'AVILA\r\nGRUPO1\r\n");
  EXPECT_EQ(TPersisteLogsLGPD().getGrupos(10001), "");
}

// Names are stored in upper case and looked up in any case, accented letters included; an unknown
// name gives code 0.
TEST_F(TPersisteLogsLGPDDb, UsersAreStoredAndFoundInUpperCase) {
  EXPECT_FALSE(TPersisteLogsLGPD().existeUsuario(3));
  TPersisteLogsLGPD().inserirUsuario(3, "Jo\u00e3o d'Ávila");
  TPersisteLogsLGPD().inserirUsuario(1, "ana");
  EXPECT_TRUE(TPersisteLogsLGPD().existeUsuario(3));
  EXPECT_EQ(TPersisteLogsLGPD().getUsuarios(), "ANA\r\nJO\u00c3O D'\u00c1VILA\r\n");
  EXPECT_EQ(TPersisteLogsLGPD().getCodigoUsuario("jo\u00e3o D'\u00e1vila"), 3);
  EXPECT_EQ(TPersisteLogsLGPD().getCodigoUsuario("Ana"), 1);
  EXPECT_EQ(TPersisteLogsLGPD().getCodigoUsuario("Beto"), 0);
}

// A missing mark reads as -1. The copy's mark goes from 5 to 9 and the purge's from 2 to 4, each
// checked after the other moved, and a different user or system still has no mark.
TEST_F(TPersisteLogsLGPDDb, MarksOfCopyAndPurgeAreKeptApart) {
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoLido(10002, 7, 1), -1);
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoExpurgado(10002, 7, 1), -1);
  TPersisteLogsLGPD().inserirUltimoCodigoLido(10002, 7, 1, 5);
  TPersisteLogsLGPD().inserirUltimoCodigoExpurgado(10002, 7, 1, 2);
  TPersisteLogsLGPD().atualizarUltimoCodigoLido(10002, 7, 1, 9);
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoLido(10002, 7, 1), 9);
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoExpurgado(10002, 7, 1), 2);
  TPersisteLogsLGPD().atualizarUltimoCodigoExpurgado(10002, 7, 1, 4);
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoExpurgado(10002, 7, 1), 4);
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoLido(10002, 7, 2), -1);
  EXPECT_EQ(TPersisteLogsLGPD().getUltimoCodigoLido(10001, 7, 1), -1);
}

// Mind the argument order: inserirLog takes system, user, group, while the reading methods take
// system, group, user. Here 1 and 2 are users and 7 is the group.
TEST_F(TPersisteLogsLGPDDb, LogRowsByUserAndTable) {
  TPersisteLogsLGPD().inserirLog(10002, 1, 7, "05/03/2021 09:05:07", 1, 12, "FUNCI", 44, "Nome: \"Ana\" d'x");
  TPersisteLogsLGPD().inserirLog(10002, 1, 7, "06/03/2021 10:00:00", 0, 12, "EMPRESAS", 3, "0");
  // Another user of the same group, whose table must not appear in user 1's lists.
  TPersisteLogsLGPD().inserirLog(10002, 2, 7, "06/03/2021 10:00:00", 0, 12, "SOCIOS", 3, "0");
  EXPECT_EQ(TPersisteLogsLGPD().getArquivos(10002, 7, 1), "EMPRESAS\r\nFUNCI\r\n");
  TListaLogsLGPD todos;
  TPersisteLogsLGPD().getLogs(10002, 7, 1, todos);
  EXPECT_EQ(todos.size(), 2u);
  TListaLogsLGPD funci;
  TPersisteLogsLGPD().getLogsArquivo(10002, 7, 1, "FUNCI", funci);
  ASSERT_EQ(funci.size(), 1u);
  EXPECT_EQ(funci[0].first, "1");
  const TDadosLogLGPD1& d = *funci[0].second;
  EXPECT_EQ(d.datahora, "05/03/2021 09:05:07");
  EXPECT_EQ(d.operacao, "1");
  EXPECT_EQ(d.empresa, "12");
  EXPECT_EQ(d.arquivo, "FUNCI");
  EXPECT_EQ(d.registro, "44");
  EXPECT_EQ(d.detalhes, "Nome: \"Ana\" d'x");
}

// The second half makes one deletion fail and expects every other table to keep its row, so the
// deletions must share one transaction.
TEST_F(TPersisteLogsLGPDDb, DeletingAllEmptiesTheFiveTablesOrNone) {
  auto encher = [] {
    TPersisteLogsLGPD().inserirGrupo("G", 10001);
    TPersisteLogsLGPD().inserirUsuario(1, "A");
    TPersisteLogsLGPD().inserirLog(10001, 1, 1, "x", 0, 1, "FUNCI", 1, "0");
    TPersisteLogsLGPD().inserirUltimoCodigoLido(10001, 1, 1, 1);
    TPersisteLogsLGPD().inserirUltimoCodigoExpurgado(10001, 1, 1, 1);
  };
  // tb_lgpd_grupos is counted on its own above, because it no longer exists when this list is used
  // the second time.
  const char* tabelas[] = {"tb_lgpd_usuarios", "tb_lgpd_ultimo_cod_lido_expurgo", "tb_lgpd_ultimo_cod_lido",
                           "tb_lgpd_logs"};
  encher();
  TPersisteLogsLGPD::deletarTabelasLGPD();
  for (const char* t : tabelas) EXPECT_EQ(contar(t), 0) << t;
  EXPECT_EQ(contar("tb_lgpd_grupos"), 0);

  encher();
  sql("DROP TABLE tb_lgpd_grupos");
  EXPECT_THROW(TPersisteLogsLGPD::deletarTabelasLGPD(), plat::db::DatabaseError);
  for (const char* t : tabelas) EXPECT_EQ(contar(t), 1) << t;
}
