// The synchronisation settings store against a real database: the replacing
// operations, the updates that keep the user's choices, the readers of the
// task and the refusal of names that are no column.
#include "server/sync/TPersisteSincronizacao.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

using Json = nlohmann::ordered_json;

class SincronizacaoDb : public BancoTeste {
 protected:
  int tarefaSincronizacao() {
    return inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ('Sinc', 10013, '') "
                   "RETURNING id_tarefa");
  }
  std::vector<int> tarefas() {
    return inteiros("SELECT id_tarefa FROM tb_tarefas WHERE id_cad_tarefa = 10013 ORDER BY 1");
  }
  // Every company row as one text, ordered by CNPJ.
  std::vector<std::string> empresas() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT * FROM tb_sincronizacao ORDER BY cnpj")) {
      std::string t;
      for (const char* c : {"cnpj", "sincronizar", "baseefqw", "codigoempresaefqw", "basedpqw", "codigoempresadpqw",
                            "basescqw", "codigoempresascqw", "baseatqw", "codigoempresaatqw", "basegeqw",
                            "codigoempresageqw", "sincronizacaoinicial"})
        t += (t.empty() ? "" : "|") + l[c].asString();
      r.push_back(t);
    }
    return r;
  }
  static Json empresa(const std::string& cnpj, const Json& codigoEF = 1, const std::string& baseEF = "ef") {
    return {{"cnpj", cnpj},   {"sincronizar", "true"}, {"baseEF", baseEF}, {"codEmpresaEF", codigoEF},
            {"baseDP", "Dp"}, {"codEmpresaDP", "2"},   {"baseSC", "sc"},   {"codEmpresaSC", 3},
            {"baseAT", "at"}, {"codEmpresaAT", 4},     {"baseGE", "ge"},   {"codEmpresaGE", 5}};
  }
  static Json base(const std::string& sistema, const std::string& nome, const Json& marcada) {
    return {{"sistema", sistema}, {"base", nome}, {"sincronizar", marcada}};
  }
};

}  // namespace

TEST_F(SincronizacaoDb, TheBaseSelectionDeletesTheTaskOnlyWhenNoBaseIsMarked) {
  struct Caso {
    const char* nome;
    Json bases;
    bool tarefaFica;
  };
  const std::vector<Caso> casos = {
      {"vazio", Json::array(), false},
      {"todas desmarcadas", Json::array({base("DPQW", "A", "false"), base("EFQW", "B", "FALSE")}), false},
      {"uma marcada", Json::array({base("DPQW", "A", "false"), base("EFQW", "B", "True")}), true},
      {"booleano JSON", Json::array({base("SCQW", "C", true)}), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sql("DELETE FROM tb_tarefas_agendamentos WHERE id_tarefa IN (SELECT id_tarefa FROM tb_tarefas WHERE id_cad_tarefa "
        "= 10013)");
    sql("DELETE FROM tb_tarefas WHERE id_cad_tarefa = 10013");
    const int primeira = tarefaSincronizacao();
    // Its schedule link goes with it.
    sql("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) SELECT $1, min(id_agendamento) FROM "
        "tb_agendamentos RETURNING 1",
        {primeira});
    const int segunda = tarefaSincronizacao();
    sql("INSERT INTO tb_bases_sincronizacao VALUES ('ATQW', 'VELHA', true)");
    TPersisteSincronizacao().inserirBasesSincronizacao(c.bases);
    EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_bases_sincronizacao"), static_cast<int>(c.bases.size()));
    // Only the first task of the kind goes.
    const std::vector<int> esperadas = c.tarefaFica ? std::vector<int>{primeira, segunda} : std::vector<int>{segunda};
    EXPECT_EQ(tarefas(), esperadas);
    EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_tarefas_agendamentos WHERE id_tarefa = $1", {primeira}),
              c.tarefaFica ? 1 : 0);
  }
  const auto lidas = TPersisteSincronizacao().getBasesSelecionadasSinc();
  ASSERT_EQ(lidas->size(), 1u);
  EXPECT_EQ((*lidas)[0]["sistema"], "SCQW");
  EXPECT_EQ((*lidas)[0]["base"], "C");
  EXPECT_EQ((*lidas)[0]["sincronizar"], "True");
}

TEST_F(SincronizacaoDb, ABaseSelectionThatWouldDeleteTheTaskCanBeRefusedBeforeAnythingChanges) {
  const int tarefa = tarefaSincronizacao();
  sql("INSERT INTO tb_bases_sincronizacao VALUES ('ATQW', 'VELHA', true)");
  try {
    TPersisteSincronizacao().inserirBasesSincronizacao(Json::array({base("DPQW", "A", "false")}), false, "Recusada.");
    FAIL() << "sem recusa";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Recusada.");
  }
  EXPECT_EQ(tarefas(), std::vector<int>{tarefa});
  EXPECT_EQ(sql("SELECT base FROM tb_bases_sincronizacao")[0][0].asString(), "VELHA");
  // A marked base never deletes the task, so it is no task change.
  TPersisteSincronizacao().inserirBasesSincronizacao(Json::array({base("DPQW", "A", "true")}), false, "Recusada.");
  EXPECT_EQ(sql("SELECT base FROM tb_bases_sincronizacao")[0][0].asString(), "A");
}

TEST_F(SincronizacaoDb, AFailingElementLeavesThePreviousBasesAndCompanies) {
  sql("INSERT INTO tb_bases_sincronizacao VALUES ('ATQW', 'VELHA', true)");
  EXPECT_ANY_THROW(TPersisteSincronizacao().inserirBasesSincronizacao(
      Json::array({base("DPQW", "A", "true"), base("DPQW", "B", "sim")})));
  EXPECT_ANY_THROW(TPersisteSincronizacao().inserirBasesSincronizacao(Json::array({{{"sistema", "DPQW"}}})));
  EXPECT_EQ(sql("SELECT base FROM tb_bases_sincronizacao")[0][0].asString(), "VELHA");

  TPersisteSincronizacao().inserirEmpresasSincronizacao(Json::array({empresa("1"), empresa("2")}));
  const auto antes = empresas();
  Json terceiraRuim = empresa("9", "x");
  EXPECT_ANY_THROW(
      TPersisteSincronizacao().inserirEmpresasSincronizacao(Json::array({empresa("7"), empresa("8"), terceiraRuim})));
  Json semChave = empresa("9");
  semChave.erase("baseGE");
  EXPECT_ANY_THROW(TPersisteSincronizacao().inserirEmpresasSincronizacao(Json::array({semChave})));
  EXPECT_EQ(empresas(), antes);
}

TEST_F(SincronizacaoDb, StoredCompaniesAreUpperCasedOnReplaceAndKeptAsGivenOnUpdate) {
  TPersisteSincronizacao().inserirEmpresasSincronizacao(
      Json::array({empresa("11", 1, "gru\xc3\xa9po"), empresa("22", "12")}));
  EXPECT_EQ(empresas(),
            (std::vector<std::string>{"11|t|GRUÉPO|1|DP|2|SC|3|AT|4|GE|5|f", "22|t|EF|12|DP|2|SC|3|AT|4|GE|5|f"}));
  sql("UPDATE tb_sincronizacao SET sincronizacaoinicial = true WHERE cnpj = '11'");

  // Only the first element counts; flags stay.
  TPersisteSincronizacao().atualizarEmpresaPorCNPJ(Json::array({empresa("11", "40", "minusc"), empresa("22", 99)}));
  EXPECT_EQ(empresas(),
            (std::vector<std::string>{"11|t|minusc|40|Dp|2|sc|3|at|4|ge|5|t", "22|t|EF|12|DP|2|SC|3|AT|4|GE|5|f"}));
  // A CNPJ without a row changes nothing.
  const auto antes = empresas();
  TPersisteSincronizacao().atualizarEmpresaPorCNPJ(Json::array({empresa("33")}));
  EXPECT_EQ(empresas(), antes);
}

TEST_F(SincronizacaoDb, TheGatheringsWriteKeepsAnUndecidedRowAsItWas) {
  TPersisteSincronizacao p;
  p.gravarEmpresaSincronizacao(true, "55", "FALSE", 1, "A", 2, "B", 3, "C", 4, "D", 5, "E");
  sql("UPDATE tb_sincronizacao SET sincronizar = true");
  const auto antes = empresas();
  EXPECT_EQ(antes, std::vector<std::string>{"55|t|A|1|B|2|C|3|D|4|E|5|f"});
  p.gravarEmpresaSincronizacao(true, "55", "FALSE", 9, "X", 0, MAIS_DE_1_RESULTADO, 9, "X", 9, "X", 9, "X");
  EXPECT_EQ(empresas(), antes);
  p.gravarEmpresaSincronizacao(true, "55", "FALSE", 9, "X", 0, NENHUM_RESULTADO, 8, "Y", 7, "Z", 6, "W");
  EXPECT_EQ(empresas(), std::vector<std::string>{"55|t|X|9|NENHUM*RESULTADO|0|Y|8|Z|7|W|6|f"});
  // Without the update flag every call is a new row.
  p.gravarEmpresaSincronizacao(false, "55", "false", 1, "A", 2, "B", 3, "C", 4, "D", 5, "E");
  EXPECT_EQ(empresas().size(), 2u);
}

TEST_F(SincronizacaoDb, TheTaskReadsByCNPJAndSystemColumn) {
  TPersisteSincronizacao().inserirEmpresasSincronizacao(Json::array({empresa("77")}));
  sql("UPDATE tb_sincronizacao SET sincronizar = false");
  TPersisteSincronizacao p;
  EXPECT_EQ(p.getBasePorSistema("DPQW", "77"), "DP");
  EXPECT_EQ(p.getBaseSistema("scqw", "77"), "SC");
  EXPECT_EQ(p.getCodigoEmpresaSistema("geqw", "77"), "5");
  EXPECT_FALSE(p.deveSincronizar("77"));
  p.marcarSincronizar("77");
  EXPECT_TRUE(p.deveSincronizar("77"));
  p.marcarSincronizacaoInicial("77");
  EXPECT_EQ(sql("SELECT sincronizacaoinicial FROM tb_sincronizacao")[0][0].asString(), "t");

  // A CNPJ without a row.
  EXPECT_EQ(p.getBasePorSistema("DPQW", "78"), NENHUM_RESULTADO);
  EXPECT_EQ(p.getBaseSistema("dpqw", "78"), "");
  EXPECT_EQ(p.getCodigoEmpresaSistema("dpqw", "78"), "");
  EXPECT_FALSE(p.deveSincronizar("78"));
  // A system that names no column fails before a statement.
  EXPECT_THROW(p.getBasePorSistema("XXQW", "77"), plat::Exception);
  EXPECT_THROW(p.getCodigoEmpresaSistema("dpqw; drop table tb_sincronizacao", "77"), plat::Exception);
}

TEST_F(SincronizacaoDb, TheCompanyListIsOrderedOnlyByAColumnName) {
  TPersisteSincronizacao().inserirEmpresasSincronizacao(Json::array({empresa("2", 1, "b"), empresa("1", 2, "a")}));
  for (const char* ordem : {"CNPJ", "baseefqw", "codigoEmpresaEFQW"}) {
    SCOPED_TRACE(ordem);
    const auto lista = TPersisteSincronizacao().getEmpresasSincronizacao(ordem);
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ((*lista)[0]["cnpj"], std::string(ordem) == "codigoEmpresaEFQW" ? "2" : "1");
  }
  const auto primeira = (*TPersisteSincronizacao().getEmpresasSincronizacao("cnpj"))[0];
  EXPECT_EQ(primeira["sincronizar"], "True");
  EXPECT_EQ(primeira["sincronizacaoInicial"], "False");
  EXPECT_EQ(primeira["baseEF"], "A");
  EXPECT_EQ(primeira["codEmpresaGE"], 5);
  for (const char* ordem : {"cnpj; drop table tb_sincronizacao", "sistema", "", "cnpj desc"})
    EXPECT_THROW(TPersisteSincronizacao().getEmpresasSincronizacao(ordem), plat::Exception) << ordem;
  EXPECT_EQ(empresas().size(), 2u);
}

TEST_F(SincronizacaoDb, QuestionsAndCandidates) {
  TPersisteSincronizacao p;
  EXPECT_FALSE(p.basesJaForamSelecionadas());
  EXPECT_FALSE(p.verificarExisteBasesMarcadas());
  EXPECT_FALSE(p.empresasJaForamSincronizadas());
  EXPECT_FALSE(p.existeConjuntoMarcadoParaSincronizar());
  p.inserirBasesSincronizacao(Json::array({base("DPQW", "A", "true")}));
  p.gravarEmpresaSincronizacao(false, "1", "FALSE", 0, "", 0, "", 0, "", 0, "", 0, "");
  EXPECT_TRUE(p.basesJaForamSelecionadas());
  EXPECT_TRUE(p.verificarExisteBasesMarcadas());
  EXPECT_TRUE(p.empresasJaForamSincronizadas());
  EXPECT_FALSE(p.existeConjuntoMarcadoParaSincronizar());
  p.marcarSincronizar("1");
  EXPECT_TRUE(p.existeConjuntoMarcadoParaSincronizar());

  p.inserirOpcaoEmpresaSincronizacao("1", "DPQW", NENHUM_RESULTADO, 0);
  p.inserirOpcaoEmpresaSincronizacao("1", "DPQW", "G", 7);
  p.inserirOpcaoEmpresaSincronizacao("1", "EFQW", "H", 8);
  const auto opcoes = p.getOpecoesEmpresasSincronizacao("1", "DPQW");
  ASSERT_EQ(opcoes->size(), 2u);
  EXPECT_EQ((*opcoes)[1]["base"], "G");
  EXPECT_EQ((*opcoes)[1]["codEmpresa"], 7);
  EXPECT_EQ((*opcoes)[1]["cnpj"], "");

  p.gravarEmpresaSincronizacao(false, "2", "FALSE", 0, "", 0, "", 0, "", 0, "", 0, "");
  p.gravarEmpresaSincronizacao(false, "3", "FALSE", 0, "", 0, "", 0, "", 0, "", 0, "");
  EXPECT_TRUE(p.totalEmpresasDiferente(2));
  EXPECT_FALSE(p.totalEmpresasDiferente(3));
  p.excluirEmpresasForaDaLista({"2"});
  EXPECT_EQ(empresas().size(), 1u);
  p.excluirEmpresasSincronizacao();
  p.excluirOpcoesEmpresasSincronizacao();
  EXPECT_FALSE(p.empresasJaForamSincronizadas());
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_sincronizacao_opecoes"), 0);
}
