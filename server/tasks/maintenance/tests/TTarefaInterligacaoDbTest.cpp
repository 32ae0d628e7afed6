/*
 * Runs the interlinking task from its form values to its stored results. A test prepares the
 * programs and company tables it needs, builds a task with tarefa(), registers a run with
 * iniciarExecucao and then calls Executar. The run number that iniciarExecucao returns is what the
 * statuses are read back by, so it has to come first. Outcomes are read from the statuses,
 * messages, step logs and the ".recebido" file beside the program. The first test checks only the
 * form's field definitions and runs nothing.
 */
#include "server/tasks/maintenance/TTarefaInterligacaoController.h"

#include <gtest/gtest.h>

#include <memory>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/tasks/maintenance/tests/ProgramasTeste.h"

namespace fs = std::filesystem;

namespace {

class TTarefaInterligacaoDb : public ProgramasTeste {
 protected:
  // A task saved with the fiscal program's system, the kind chosen in the
  // form.
  std::unique_ptr<TTarefaInterligacaoController> tarefa(std::vector<std::string> tipo,
                                                        std::vector<std::string> empresas,
                                                        const std::string& base = "G1") {
    auto t = std::make_unique<TTarefaInterligacaoController>();
    t->setId(9);
    t->setTipoTarefa(10006);
    t->setDescricao("Interliga");
    t->setBase(base);
    // The task starts on EFQW, so a run that reaches DPQW or ATQW shows that the kind replaced the
    // system.
    t->getSistema().setSigla("EFQW");
    t->getListaCodigosEmpresas() = std::move(empresas);
    // The kind travels as text: an empty vector is a form with nothing chosen, and "abc" is
    // possible too.
    t->getCampoFormularioPorNome("comboTiposInterligacao").getValores() = std::move(tipo);
    return t;
  }
  // Companies of the accounting program's work group, written by the
  // record engine as the program writes them.
  void empresasATQW(const std::string& grupo, const std::vector<int>& codigos) {
    const fs::path pasta = raiz / "C" / "SIS" / "ATQW" / grupo;
    fs::create_directories(pasta);
    TTabelasCadastroEmpresas tabelas;
    // Declared before the global folder is changed and alive until the function ends, so the
    // change stays within its scope.
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    VARIAVEISGLOBAIS::DiretorioPrincipal = pasta.string() + "/";
    QWDataSource ds("DSGravar");
    // The data source works on a table owned by tabelas, which is declared earlier and therefore
    // destroyed later.
    ds.SetTabela(&tabelas.empresas(1));
    ds.SetDiretorioTipo(tdsPrincipal);
    // Only Codigo is filled in, so field validation is off.
    ds.SetValidarCampos(false);
    ds.Open(false);
    // Codes are inserted in the order given; an empty list leaves an open and closed table with no
    // records.
    for (int codigo : codigos) {
      ds.Insert();
      ds.SV("Codigo", codigo);
      ds.Post();
    }
    ds.Close();
  }
  int etapasIniciadas() {
    int n = 0;
    // Counts the starts only: the closing lines begin with "A etapa" and do not match. The prefix
    // carries the description set in tarefa().
    for (const auto& l : logs(10002)) n += l.starts_with("A tarefa 'Interliga' etapa") ? 1 : 0;
    return n;
  }

  TDMCadastroEmpresas cadastro_{pastaServidor};
};

TEST_F(TTarefaInterligacaoDb, TheFormNeverOffersTheOfficeManagersKinds) {
  // This kind belongs to system 10005 and is missing from the expected options below, which end at
  // 10004.
  sql("INSERT INTO tb_tipos_interligacao (tipo_interligacao, descricao, id_sistema) VALUES (10007, 'Outra', 10005)");
  TTarefaInterligacaoController t;
  std::vector<std::string> nomes;
  for (int i = 0; i < t.getCampos().count(); ++i) {
    const auto& d = t.getCampos().get(i)->getDefinicao();
    std::string opcoes;
    for (int j = 0; j < d.getOpcoes().count(); ++j)
      opcoes += " " + std::to_string(d.getOpcoes().get(j)->getIndiceOpcao()) + "=" + d.getOpcoes().get(j)->getTexto();
    // Each field becomes name/type/R or -/title/options: "checkBloquear/2/-/Bloquear Sistema
    // Origem/" is an optional field of type 2 without options.
    nomes.push_back(d.getNome() + "/" + std::to_string(d.getTipo()) + "/" + (d.getRequerido() ? "R" : "-") + "/" +
                    d.getTitulo() + "/" + opcoes);
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{
                       "comboTiposInterligacao/1/R// 10001=ATQW - Interligação Contábil 10002=ATQW - Interligação "
                       "Deduções Pis/Cofins 10003=EFQW - Interligação Contábil 10004=DPQW - Interligação Contábil",
                       "comboMesCompetencia/1/R// 0=Mês Atual 1=Mês Anterior",
                       "comboTipoGeracaoEFQW/1/-// 0=Tudo 1=Entradas 2=Saídas",
                       "checkRateioTomadorDPQW/2/-/Rateio Tomador/",
                       "checkBloquear/2/-/Bloquear Sistema Origem/",
                   }));
}

TEST_F(TTarefaInterligacaoDb, TheKindNamesTheProgramThatRunsForEveryCompany) {
  instalarPrograma("DPQW", "copiar\n");
  auto t = tarefa({"10004"}, {"1", "2"});
  const int run = iniciarExecucao(*t);
  t->Executar();
  // Here 10004 is the status after the company number, not the kind: the SAT task, which has no
  // kind, also ends its companies with it.
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10004", "2/10004"}));
  EXPECT_EQ(etapasIniciadas(), 2);
  const std::string recebido = ler(programa("DPQW").string() + ".recebido");
  // Finding company 2 shows that the second run was given its own code, not the first one's.
  EXPECT_NE(recebido.find("Empresa=2\r\n"), std::string::npos);
  EXPECT_NE(recebido.find("[CAMPOS]\r\ncomboTiposInterligacao=[\"10004\"]\r\n"), std::string::npos);
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaInterligacaoDb, TheDeductionsKindRunsOnceForTheGroupsFirstCompany) {
  instalarPrograma("ATQW", "copiar\n");
  // The codes are out of order on purpose of the check: the first company is 3, the lowest code,
  // not 7, the first record.
  empresasATQW("G1", {7, 3, 12});
  auto t = tarefa({"10002"}, {"1", "2", "5"});
  iniciarExecucao(*t);
  t->Executar();
  // The task's own list of 1, 2 and 5 is replaced by the group's first company, hence one step
  // instead of three.
  EXPECT_EQ(t->getListaCodigosEmpresas(), std::vector<std::string>{"3"});
  EXPECT_EQ(etapasIniciadas(), 1);
  EXPECT_NE(ler(programa("ATQW").string() + ".recebido").find("Empresa=3\r\n"), std::string::npos);
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaInterligacaoDb, WhatStopsTheRunBeforeAnyCompany) {
  instalarPrograma("ATQW", "copiar\n");
  // The group exists and has a company table, but the table holds no records.
  empresasATQW("VAZIO", {});
  const std::string prefixo = "10002|Erro na execução em uma tarefa de interligação:";
  // With nothing chosen the message ends in a full stop; with "abc" or "0" it does not. The
  // comparison is exact.
  const std::string tipoErrado =
      "Na execução da tarefa 'Interliga' houve um erro ao tentar identificar o tipo da interligação";
  struct Caso {
    std::vector<std::string> tipo;
    std::string base;
    std::string mensagem;
  } casos[] = {
      {{}, "G1", prefixo + tipoErrado + "."},
      {{"abc"}, "G1", prefixo + tipoErrado},
      {{"0"}, "G1", prefixo + tipoErrado},
      {{"10002"}, "../x", prefixo + "Grupo inválido: ../x"},
      {{"10002"},
       "VAZIO",
       prefixo + "Não é possível executar a interligação em um grupo de trabalho que não possui cadastro de empresas."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    // The cases share one database and each compares the whole message list, so the previous
    // case's message has to go.
    sql("TRUNCATE tb_mensagens CASCADE");
    auto t = tarefa(c.tipo, {"1"}, c.base);
    const int run = iniciarExecucao(*t);
    t->Executar();
    EXPECT_EQ(mensagens(), std::vector<std::string>{c.mensagem});
    // The company keeps 10001, the status also seen on companies that the SAT task's time limit
    // keeps from starting.
    EXPECT_EQ(status(run), std::vector<std::string>{"1/10001"});
  }
  // ATQW is installed, so the absent file means that no case launched it, not that it could not be
  // found.
  EXPECT_FALSE(fs::exists(programa("ATQW").string() + ".recebido"));
  EXPECT_EQ(etapasIniciadas(), 0);
}

// A kind the table does not know leaves the task's own system, whose
// program the framework then looks for.
TEST_F(TTarefaInterligacaoDb, AnUnknownKindKeepsTheTasksSystem) {
  auto t = tarefa({"10099"}, {"1"});
  t->getSistema().setSigla("INT");
  const int run = iniciarExecucao(*t);
  t->Executar();
  const auto m = mensagens();
  // Stops the test here when the count differs, since both elements are indexed below.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "10002|Não foi possível identificar o sistema da interligação.");
  EXPECT_TRUE(m[1].starts_with("10002|Não foi possível encontrar o sistema 'INT'")) << m[1];
  // The same status as for a company whose program is missing in the SAT task's tests.
  EXPECT_EQ(status(run), std::vector<std::string>{"1/10005"});
}

}  // namespace
