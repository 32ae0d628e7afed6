/*
 * Checks how the download state table tb_distribuicao_sc follows the task tables, which of its
 * rows are picked as due, and how they are reset. atualizarTabelaDistribuicao adds a row per
 * company of a changed task, removes rows of companies and groups that have left, and clears the
 * task's changed mark. selecionarDistribuicoesPendentes then reads the due rows, and the two
 * resets act on request fields set on the object beforehand. Rows written directly by the tests
 * carry NSU 40, which tells an untouched row from a new or reset one at 0.
 */
#include "sat/TfrmPrincipalSat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sat/tests/SatTeste.h"
#include "server/persistence/ArrayInteiros.h"

namespace fs = std::filesystem;

namespace {

// The download state table against a database of its own.
class DistribuicaoSatDb : public SatTeste {
 protected:
  // Several tests compare the whole table, so it has to start empty.
  DistribuicaoSatDb() { sql("DELETE FROM tb_distribuicao_sc"); }

  int novaTarefa(int tipo, const std::string& base, const std::vector<int>& empresas) {
    const int id =
        inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES ('SAT', $1, $2, true)"
                " RETURNING id_tarefa",
                {tipo, base});
    // unnest gives one row per array element, so an empty list makes a task without companies,
    // which some tests rely on.
    sql("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) SELECT $1, unnest(CAST($2 AS integer[]))",
        {id, arrayInteiros(empresas)});
    return id;
  }
  void marcarAlterada(int id) { sql("UPDATE tb_tarefas SET alterada = true WHERE id_tarefa = $1", {id}); }
  void linha(const std::string& grupo, int codigo, const char* tipo, const char* quando = "now() - interval '1 day'") {
    // quando is joined in as SQL text, because an expression such as now() + interval '1 hour'
    // cannot be passed as a bound timestamp value. Its default lies a day back and so makes the
    // row due.
    sql(std::string("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, tipo_documento, ultimo_nsu,"
                    " ultimo_timestamp) VALUES ($1, $2, $3, 40, ") +
            quando + ")",
        {grupo, codigo, tipo});
  }
  // "GRUPO:code:kind:nsu" of every row, in a fixed order; a NULL kind reads "-".
  std::vector<std::string> linhas(const std::string& onde = "true") {
    std::vector<std::string> r;
    // Without coalesce a NULL kind would turn the whole joined text into NULL. Sorting is by that
    // text, so CTE comes before NFE for the same company.
    for (const auto& l : sql("SELECT grupo || ':' || codigo_empresa || ':' || coalesce(tipo_documento, '-') || ':'"
                             " || ultimo_nsu FROM tb_distribuicao_sc WHERE " +
                             onde + " ORDER BY 1"))
      r.push_back(l[0].asString());
    return r;
  }
  TfrmPrincipalSat sat_;
};

// The task names its group in lower case, and the rows are stored under GRUPO. Company 7, without
// a folder, still gets its row, with an empty CNPJ and one message.
TEST_F(DistribuicaoSatDb, ANewTaskGetsOneDueRowPerCompanyAndIsNoLongerChanged) {
  registrarEmpresa("GRUPO", 3, {"12345678000195"});  // company 7 has no folder at all
  const int id = novaTarefa(10028, "grupo", {3, 7});
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());

  EXPECT_EQ(linhas(), (std::vector<std::string>{"GRUPO:3:NFCE:0", "GRUPO:7:NFCE:0"}));
  // Two hours back from the moment of the insert; a loaded machine may take
  // its time between that statement and this one.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_distribuicao_sc WHERE ultimo_timestamp BETWEEN"
                    " now() - interval '2 hours 5 minutes' AND now() - interval '1 hour 59 minutes'"
                    " AND data_inicio = CURRENT_DATE - 1 AND id_tarefa = $1",
                    {id}),
            2);
  EXPECT_FALSE(sql("SELECT alterada FROM tb_tarefas WHERE id_tarefa = $1", {id})[0][0].asBool());
  EXPECT_EQ(sql("SELECT cnpj FROM tb_distribuicao_sc WHERE codigo_empresa = 3")[0][0].asString(), "12345678000195");
  EXPECT_EQ(sql("SELECT cnpj FROM tb_distribuicao_sc WHERE codigo_empresa = 7")[0][0].asString(), "");
  const std::string pasta7 = pastaSistemas_ + "EFQW\\GRUPO\\7\\";
  EXPECT_EQ(erros(), (std::vector<std::string>{"Distribuição Sat|Não foi possível encontrar o diretório da empresa: '" +
                                               pasta7 + "'"}));
  EXPECT_FALSE(fs::exists(local("EFQW\\GRUPO\\7")));

  // A second pass keeps the rows as the query cycle left them.
  sql("UPDATE tb_distribuicao_sc SET ultimo_nsu = 50");
  // The first pass cleared alterada, so it is set again to have the task worked through a second
  // time. Rows that exist must keep their NSU of 50; back at 0, the company's documents would be
  // asked for from the start.
  marcarAlterada(id);
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"GRUPO:3:NFCE:50", "GRUPO:7:NFCE:50"}));
}

// A missing registry is no error, unlike a missing folder: the row gets an empty CNPJ and no
// message is written.
TEST_F(DistribuicaoSatDb, ACompanyFolderWithoutRegistryGivesAnEmptyCnpjAndKeepsNoEmptyFile) {
  criarEmpresa("GRUPO", 8);
  novaTarefa(10009, "GRUPO", {8});
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(sql("SELECT cnpj FROM tb_distribuicao_sc WHERE codigo_empresa = 8")[0][0].asString(), "");
  EXPECT_TRUE(erros().empty());
  // The engine creates the registry to open it and, the file being empty,
  // removes it again when it closes: the desktop program finds the folder
  // as it was.
  EXPECT_TRUE(fs::is_empty(local("EFQW\\GRUPO\\8"))) << fs::directory_iterator(local("EFQW\\GRUPO\\8"))->path();
}

TEST_F(DistribuicaoSatDb, ACompanyLeavingATaskLosesOnlyThatTasksRow) {
  const int nfce = novaTarefa(10028, "G", {3, 7});
  novaTarefa(10009, "G", {7});
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"G:3:NFCE:0", "G:7:NFCE:0", "G:7:NFE:0"}));

  // Company 7 stays in the NFE task, so only G:7:NFCE may go. Removing rows by company alone would
  // take G:7:NFE and its NSU along.
  sql("DELETE FROM tb_cod_empresas WHERE id_tarefa = $1 AND cod_empresa = 7", {nfce});
  marcarAlterada(nfce);
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"G:3:NFCE:0", "G:7:NFE:0"}));
}

// Rows without kind count as NFE rows: the changed NFE task of G has no companies, so both the NFE
// and the NULL row of G go. The NFCE and CTE rows stay, although G has no task for them, because
// the group still has a SAT task. H keeps its company and its row.
TEST_F(DistribuicaoSatDb, AnNfeTaskWithoutCompaniesTakesTheRowsWithoutKindAlong) {
  linha("G", 1, "NFE");
  linha("G", 2, nullptr);
  linha("G", 3, "NFCE");
  linha("G", 4, "CTE");
  linha("H", 1, "NFE");
  novaTarefa(10009, "G", {});
  const int h = novaTarefa(10009, "H", {1});
  sql("UPDATE tb_tarefas SET alterada = false WHERE id_tarefa = $1", {h});
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"G:3:NFCE:40", "G:4:CTE:40", "H:1:NFE:40"}));
}

// With no SAT task in any group the pass removes nothing, so an empty task table does not wipe the
// stored NSUs.
TEST_F(DistribuicaoSatDb, AGroupWithoutSatTasksLosesEveryRowWhileSomeSatTaskExists) {
  for (const char* tipo : {"NFE", "NFSE", "NFCOM"}) linha("G", 1, tipo);
  linha("H", 1, "NFE");
  // No SAT task anywhere (another kind of task does not count): nothing goes.
  sql("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, alterada) VALUES ('outra', 10030, 'H', true)");
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(linhas().size(), 4u);

  // One SAT task in H, not even marked as changed, is enough for G to be cleaned: G has none, so
  // its three rows go whatever their kind.
  const int h = novaTarefa(10021, "H", {});
  sql("UPDATE tb_tarefas SET alterada = false WHERE id_tarefa = $1", {h});
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"H:1:NFE:40"}));
}

TEST_F(DistribuicaoSatDb, GroupsAreBoundAsOneArrayElementEach) {
  // A group text holding the array syntax's own characters stays one group.
  const std::string estranho = "A\",\"G";
  linha("G", 1, "NFE");
  linha(estranho, 1, "NFE");
  novaTarefa(10009, estranho, {});
  ASSERT_TRUE(sat_.atualizarTabelaDistribuicao());
  EXPECT_TRUE(linhas().empty());
}

// Companies 1 and 2 are a day overdue. Row 3 is left out for having no kind, row 4 for being NFSE,
// and row 5 because its time is still an hour away.
TEST_F(DistribuicaoSatDb, OnlyRowsWithAKindOtherThanNfseArePickedWhenDue) {
  linha("G", 1, "NFE");
  linha("G", 2, "NFCOM");
  linha("G", 3, nullptr);
  linha("G", 4, "NFSE");
  linha("G", 5, "CTE", "now() + interval '1 hour'");
  std::vector<int> codigos;
  for (const auto& l : sat_.selecionarDistribuicoesPendentes()) codigos.push_back(l["codigo_empresa"].asInt());
  // Sorted because the order of the selection is not part of this check.
  std::sort(codigos.begin(), codigos.end());
  EXPECT_EQ(codigos, (std::vector<int>{1, 2}));
}

TEST_F(DistribuicaoSatDb, TheGlobalResetMakesEveryRowDueFromTheStart) {
  linha("G", 1, "NFE", "now() + interval '1 hour'");
  linha("H", 2, nullptr);
  sat_.resetarUltimoNSU();
  EXPECT_EQ(linhas("ultimo_nsu = 0").size(), 0u);  // not asked for

  // The reset does nothing until this field is set. It then takes in rows of any group, those
  // without kind and those not yet due.
  sat_.resetarNSU = true;
  sat_.resetarUltimoNSU();
  // In PostgreSQL 'yesterday' is midnight at the start of the day before, a fixed value that can
  // be compared for equality and that makes the rows due at once.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_distribuicao_sc WHERE ultimo_nsu = 0"
                    " AND ultimo_timestamp = CAST('yesterday' AS timestamp)"),
            2);
}

TEST_F(DistribuicaoSatDb, TheCompanyResetFindsTheGroupWhateverItsCase) {
  criarEmpresa("GRUPO", 5);
  linha("GRUPO", 5, "NFE", "now() + interval '1 hour'");
  linha("GRUPO", 5, "CTE", "now() + interval '1 hour'");
  linha("GRUPO", 6, "NFE", "now() + interval '1 hour'");
  linha("OUTRO", 5, "NFE", "now() + interval '1 hour'");
  const std::string reiniciadas = "ultimo_nsu = 0 AND ultimo_timestamp = CAST('yesterday' AS timestamp)";

  // Company 0 resets nothing and leaves grupoResetarNSU in place, so the second call below still
  // works with the same group text.
  sat_.empresaResetarNSU = 0;
  sat_.grupoResetarNSU = "grupo";
  sat_.resetarNSUEmpresa();
  EXPECT_TRUE(linhas(reiniciadas).empty());

  sat_.empresaResetarNSU = 5;
  sat_.resetarNSUEmpresa();
  EXPECT_EQ(linhas(reiniciadas), (std::vector<std::string>{"GRUPO:5:CTE:0", "GRUPO:5:NFE:0"}));
  // A finished request is taken back to -1 and an empty group, so that the next call does not
  // repeat it.
  EXPECT_EQ(sat_.empresaResetarNSU, -1);
  EXPECT_EQ(sat_.grupoResetarNSU, "");
  EXPECT_TRUE(erros().empty());
}

TEST_F(DistribuicaoSatDb, ACompanyResetOutsideAnExistingFolderResetsNothing) {
  criarEmpresa("GRUPO", 5);
  linha("GRUPO", 5, "NFE", "now() + interval '1 hour'");
  struct Caso {
    std::string grupo;
    int empresa;
  };
  // Company 9 has no folder, and .. would leave EFQW. The third group would lead back to the
  // existing folder once resolved, and it is refused all the same.
  const std::vector<Caso> casos = {{"GRUPO", 9}, {"..", 5}, {"GRUPO\\..\\GRUPO", 5}};
  std::vector<std::string> esperados;
  for (const auto& caso : casos) {
    sat_.grupoResetarNSU = caso.grupo;
    sat_.empresaResetarNSU = caso.empresa;
    sat_.resetarNSUEmpresa();
    // A refused request is dropped too, so it does not come back with the same error on the next
    // call. The messages add up over the loop and are compared in order after it.
    EXPECT_EQ(sat_.empresaResetarNSU, -1);
    esperados.push_back("Erro ao Resetar NSU|ResetarNSUEmpresa: Diretorio inválido:" + pastaSistemas_ + "EFQW\\" +
                        caso.grupo + "\\" + std::to_string(caso.empresa) + "\\");
  }
  EXPECT_EQ(erros(), esperados);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"GRUPO:5:NFE:40"}));
}

}  // namespace
