// The synchronisation's remote methods through HTTP on loopback, after a
// login: each answers in its own form, the questions answer false while the
// database cannot be reached, and only a user with the administration grant
// changes the settings, starts a run or writes the desktop systems' files.
#include "server/sync/MetodosSincronizacao.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/db/Pool.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/tests/ServidorRestTeste.h"
#include "server/sync/SubsistemaSincronizacao.h"

using namespace rest_teste;

namespace {

// Adds the synchronisation methods to the REST server fixture and gives the tests short ways to
// build bodies and make calls. The tests log in with a ClienteSessao, send settings with chamar,
// ask with perguntar, and look at or prepare the tables directly with sql and inteiro. The user
// each test logs in as matters, since the changing methods depend on the grants of that user.
class MetodosSincronizacaoDb : public ServidorRest {
 protected:
  void registrarMetodosAdicionais(plat::datasnap::Registry& registro) override {
    registrarMetodosSincronizacao(registro);
  }
  // The mark travels as the text "true" or "false", not as a JSON boolean.
  static Json base(const std::string& nome, const char* marcada) {
    return {{"sistema", "DPQW"}, {"base", nome}, {"sincronizar", marcada}};
  }
  // Only the CNPJ and the EF code vary. The code is a Json so that a test can send a number, a
  // numeric text such as "7", or a text such as "x" that must be refused. The mark starts as
  // "false".
  static Json empresa(const std::string& cnpj, const Json& codigo) {
    return {{"cnpj", cnpj},   {"sincronizar", "false"}, {"baseEF", "ef"}, {"codEmpresaEF", codigo},
            {"baseDP", "dp"}, {"codEmpresaDP", 2},      {"baseSC", "sc"}, {"codEmpresaSC", 3},
            {"baseAT", "at"}, {"codEmpresaAT", 4},      {"baseGE", "ge"}, {"codEmpresaGE", 5}};
  }
  // Posts one argument and expects status 200, which also covers {"erro": ...} answers. On another
  // status it returns a null Json, so the caller's comparison fails too instead of reading a
  // result that is not there.
  static Json chamar(ClienteSessao& c, const char* metodo, const Json& argumento) {
    const auto r = c.post("TTarefaMetodos", metodo, argumento.dump());
    EXPECT_EQ(r.status, 200) << metodo << ": " << r.body;
    return r.status == 200 ? ClienteSessao::resultado(r) : Json();
  }
  // For methods without arguments, called by GET. The status is not checked here, so the caller's
  // comparison has to notice a failed call.
  static Json perguntar(ClienteSessao& c, const char* metodo) {
    return ClienteSessao::resultado(c.get(std::string("TTarefaMetodos/") + metodo));
  }
};

}  // namespace

TEST_F(MetodosSincronizacaoDb, EachMethodAnswersInItsForm) {
  ClienteSessao c(porta_);
  ASSERT_TRUE(c.entrar("admin2", "s3nha"));
  // Nothing has been selected or inserted yet, so these are the answers for empty tables.
  for (const char* pergunta : {"basesJaForamSelecionadas", "verificarExisteBasesMarcadas",
                               "existeConjuntoMarcadoParaSincronizar", "empresasJaForamSincronizadas"})
    EXPECT_EQ(perguntar(c, pergunta), false) << pergunta;

  EXPECT_EQ(chamar(c, "inserirBasesSincronizacao", Json::array({base("G1", "true")})), Json::object());
  EXPECT_EQ(perguntar(c, "getBasesSelecionadasSinc")[0]["base"], "G1");
  // The second company sends its code as the text "7"; both forms are accepted.
  EXPECT_EQ(chamar(c, "inserirEmpresasSincronizacao", Json::array({empresa("1", 1), empresa("2", "7")})),
            Json::object());
  // Changes company 2 from code 7 to 9, which the listing below reads back.
  EXPECT_EQ(chamar(c, "atualizarEmpresaPorCNPJ", Json::array({empresa("2", 9)})), Json::object());
  for (const char* pergunta :
       {"basesJaForamSelecionadas", "verificarExisteBasesMarcadas", "empresasJaForamSincronizadas"})
    EXPECT_EQ(perguntar(c, pergunta), true) << pergunta;
  // Both companies were sent with sincronizar "false", so this question stays false while the
  // other three have turned true.
  EXPECT_EQ(perguntar(c, "existeConjuntoMarcadoParaSincronizar"), false);

  const Json lista = chamar(c, "getEmpresasSincronizacao", {{"ordem", "CNPJ"}});
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[1]["cnpj"], "2");
  // The number 9 from the update, not the "7" first inserted.
  EXPECT_EQ(lista[1]["codEmpresaEF"], 9);
  EXPECT_EQ(lista[1]["baseDP"], "dp");
  sql("INSERT INTO tb_sincronizacao_opecoes VALUES ('2', 'DPQW', 'G1', 4)");
  // The CNPJ is sent as the number 2 while the row holds the text '2'; the two must match.
  const Json opcoes = chamar(c, "getOpecoesEmpresasSincronizacao", {{"cnpj", 2}, {"sistema", "DPQW"}});
  ASSERT_EQ(opcoes.size(), 1u);
  EXPECT_EQ(opcoes[0]["codEmpresa"], 4);

  // Failures: the changing methods answer {"erro": ...}; the arrays fail the call.
  const Json erro = chamar(c, "inserirEmpresasSincronizacao", Json::array({empresa("3", 1), empresa("4", "x")}));
  // The failure arrives with status 200, as chamar has checked; the error is in the result itself.
  ASSERT_TRUE(erro.contains("erro")) << erro.dump();
  // A sort order that is not one of the accepted names fails the call with 500.
  EXPECT_EQ(
      c.post("TTarefaMetodos", "getEmpresasSincronizacao", R"({"ordem":"cnpj; drop table tb_sincronizacao"})").status,
      500);
  // Without "sistema" the call fails; it does not fall back to the options of every system.
  EXPECT_EQ(c.post("TTarefaMetodos", "getOpecoesEmpresasSincronizacao", R"({"cnpj":"2"})").status, 500);
  // Still the two companies from the start: "3" was valid, but it shared a list with the faulty
  // "4", so neither was kept. The count also shows that the sort text above did not touch the
  // table.
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_sincronizacao"), 2);

  // The gathering: the systems folder is on no mapped drive here.
  const Json coleta = perguntar(c, "processarSincronizacao");
  ASSERT_TRUE(coleta.contains("erro")) << coleta.dump();
  // The message has to name the folder that could not be found.
  EXPECT_NE(coleta["erro"].get<std::string>().find("QWSFTW"), std::string::npos);
  // With an empty selection the run has no base to visit, so it no longer needs the folder and
  // answers {}.
  EXPECT_EQ(chamar(c, "inserirBasesSincronizacao", Json::array()), Json::object());
  EXPECT_EQ(perguntar(c, "processarSincronizacao"), Json::object());
  // This was true earlier in the test; after the empty selection and the run it is false again.
  EXPECT_EQ(perguntar(c, "empresasJaForamSincronizadas"), false);
}

TEST_F(MetodosSincronizacaoDb, TheQuestionsAnswerFalseWhileTheDatabaseIsUnreachable) {
  ClienteSessao c(porta_);
  ASSERT_TRUE(c.entrar("admin2", "s3nha"));
  ASSERT_EQ(chamar(c, "inserirBasesSincronizacao", Json::array({base("G1", "true")})), Json::object());
  // A true answer first, so that the false ones below come from the lost connection and not from
  // an empty table.
  ASSERT_EQ(perguntar(c, "basesJaForamSelecionadas"), true);

  auto inacessivel = db_.settings();
  inacessivel.host = "127.0.0.1";
  inacessivel.port = "1";  // nothing listens there
  // The pool is looked up by name, so the name is freed and defined again with settings that
  // cannot connect. The login was made before this and its session must keep working.
  plat::db::undefine("pg_qw");
  plat::db::define("pg_qw", inacessivel);
  // EXPECT, not ASSERT: a wrong answer must not skip the lines that put the real settings back.
  for (const char* pergunta : {"basesJaForamSelecionadas", "verificarExisteBasesMarcadas",
                               "existeConjuntoMarcadoParaSincronizar", "empresasJaForamSincronizadas"})
    EXPECT_EQ(perguntar(c, pergunta), false) << pergunta;
  // Restores the connection for whatever uses the name next. The answer is true again, so the
  // selection was there all along.
  plat::db::undefine("pg_qw");
  plat::db::define("pg_qw", db_.settings());
  EXPECT_EQ(perguntar(c, "basesJaForamSelecionadas"), true);
}

// Every method that changes the synchronisation settings, starts a run or
// writes the desktop systems' company files: the built-in user without the
// administration grant is refused and nothing changes; a user whose group
// gives full access to the server alone is refused only what writes the
// desktop systems' files; an administrator gets past every check.
TEST_F(MetodosSincronizacaoDb, OnlyAnAdministratorChangesSettingsStartsRunsOrWritesCompanyFiles) {
  // A waiting task that a refused call must leave alone and that the permitted calls remove;
  // estado counts it, and the last line of the test expects it gone.
  const int tarefa =
      inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ('Sinc', 10013, '') RETURNING id_tarefa");
  sql("INSERT INTO tb_bases_sincronizacao (sistema, base, sincronizar) VALUES ('DPQW', 'G1', true)");
  sql("INSERT INTO tb_sincronizacao (cnpj, sincronizar, baseefqw, codigoempresaefqw) VALUES ('1', false, 'EF', 1)");
  const Json dados = Json::array({{{"inscricaoFederal", "1"}, {"nome", "Outro Nome"}}});
  // Already kept in step: the administrator's run gets past the check and
  // finds nothing to write.
  Json emSincronia = empresa("2", 1);
  emSincronia["sincronizar"] = "true";
  // One call and whether it writes the desktop systems' files. That flag alone decides what the
  // server-only user is refused.
  struct Caso {
    const char* metodo;
    Json argumento;  // null: a GET without arguments
    bool escreveSistemas;
  };
  const Caso casos[] = {
      {"inserirBasesSincronizacao", Json::array({base("G3", "false")}), false},
      {"inserirEmpresasSincronizacao", Json::array({emSincronia}), false},
      {"atualizarEmpresaPorCNPJ", Json::array({empresa("1", 9)}), false},
      {"processarSincronizacao", nullptr, false},
      {"processarSincronizacaoInicial", {{"sigla", "EFQW"}}, true},
      {"propagarSincInicialPorEmpresa", dados, true},
  };
  // A null argument selects the GET form; anything else is posted as the body.
  const auto chamada = [](ClienteSessao& c, const Caso& caso) {
    return caso.argumento.is_null() ? c.get(std::string("TTarefaMetodos/") + caso.metodo)
                                    : c.post("TTarefaMetodos", caso.metodo, caso.argumento.dump());
  };
  // The refusal in either form a method answers failures in.
  const auto recusada = [](const plat::http::test::Reply& r) {
    const Json corpo = Json::parse(r.body, nullptr, false);
    if (r.status == 500) return corpo == Json{{"error", MSG_SEM_PERMISSAO}};
    return r.status == 200 && ClienteSessao::resultado(r) == Json{{"erro", MSG_SEM_PERMISSAO}};
  };
  // A fingerprint of both settings tables plus the waiting task. Each row is turned into text,
  // sorted and hashed, so a change in any column shows while row order does not matter. The
  // coalesce is for an empty table, where string_agg gives NULL.
  const auto estado = [&] {
    return std::vector<int>{
        inteiro("SELECT hashtext(coalesce(string_agg(t::text, ';' ORDER BY t::text), '')) FROM tb_sincronizacao t"),
        inteiro("SELECT hashtext(coalesce(string_agg(t::text, ';' ORDER BY t::text), '')) "
                "FROM tb_bases_sincronizacao t"),
        inteiro("SELECT count(*)::int FROM tb_tarefas WHERE id_tarefa = $1", {tarefa})};
  };

  // Taken before the first round only, because the later rounds are allowed to change these
  // tables.
  const auto antes = estado();
  ClienteSessao geral(porta_);
  ASSERT_TRUE(geral.entrar("geral", "vinco"));
  for (const auto& caso : casos) {
    const auto r = chamada(geral, caso);
    EXPECT_TRUE(recusada(r)) << caso.metodo << ": " << r.status << " " << r.body;
  }
  EXPECT_EQ(estado(), antes);

  // The chain a grant needs: a permission, its attribute on one system, a group holding the
  // permission, and a user in that group.
  const int permissao = inteiro("INSERT INTO tb_permissoes (descricao) VALUES ('Servidor') RETURNING id_permissao");
  sql("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES (10007, $1, 10001)",
      {permissao});
  const int grupo = inteiro("INSERT INTO tb_grupos (descricao) VALUES ('Servidor') RETURNING id_grupo");
  sql("INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES ($1, $2)", {grupo, permissao});
  TPersisteUsuario().inserirUsuario(usuario("servidor", "s3nha", grupo));
  ClienteSessao servidor(porta_);
  ASSERT_TRUE(servidor.entrar("servidor", "s3nha"));
  for (const auto& caso : casos) {
    const auto r = chamada(servidor, caso);
    // Refusal must match the flag both ways: the first four calls pass, the last two are refused.
    EXPECT_EQ(recusada(r), caso.escreveSistemas) << caso.metodo << ": " << r.status << " " << r.body;
  }

  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  for (const auto& caso : casos) {
    const auto r = chamada(admin, caso);
    // Only a refusal is ruled out here; a call may still fail for want of the desktop systems'
    // folders.
    EXPECT_FALSE(recusada(r)) << caso.metodo << ": " << r.status << " " << r.body;
  }
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_tarefas WHERE id_tarefa = $1", {tarefa}), 0);
}

TEST_F(MetodosSincronizacaoDb, NothingWithoutALogin) {
  ClienteSessao c(porta_);
  // This question answers false when the database is down, but a missing session is still an error
  // and not a false.
  EXPECT_EQ(c.get("TTarefaMetodos/basesJaForamSelecionadas").status, 500);
  EXPECT_EQ(c.post("TTarefaMetodos", "inserirBasesSincronizacao", "[]").status, 500);
}

// Works on a bare registry, with no server or login.
TEST(SubsistemaSincronizacao, AddsItsMethodsToTheCoresTaskClass) {
  plat::datasnap::Registry registro;
  // The class to extend does not exist yet, so registration throws. The core's classes must go in
  // first, as the next lines do on the same registry.
  EXPECT_THROW(criarSubsistemaSincronizacao()->registrarMetodos(registro, {}), plat::Exception);
  registrarClassesMetodos(registro);
  criarSubsistemaSincronizacao()->registrarMetodos(registro, {});
  const auto* classe = registro.findClass("TTarefaMetodos");
  // ASSERT, since the loop below goes through this pointer.
  ASSERT_NE(classe, nullptr);
  for (const char* metodo :
       {"inserirBasesSincronizacao", "inserirEmpresasSincronizacao", "atualizarEmpresaPorCNPJ",
        "basesJaForamSelecionadas", "verificarExisteBasesMarcadas", "existeConjuntoMarcadoParaSincronizar",
        "empresasJaForamSincronizadas", "getBasesSelecionadasSinc", "getEmpresasSincronizacao",
        "getOpecoesEmpresasSincronizacao", "processarSincronizacao", "processarSincronizacaoInicial", "getCampos",
        "propagarSincInicialPorEmpresa", "getTarefas"})
    EXPECT_NE(classe->find(metodo), nullptr) << metodo;
}
