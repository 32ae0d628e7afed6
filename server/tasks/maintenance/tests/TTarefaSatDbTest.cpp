/*
 * Checks how the SAT task handles its time limit, a company whose run raises, and its opening and
 * closing log lines, all on a clock the test controls. tarefa() builds the task on relogioNoite,
 * and iniciar() registers the run and hands it that clock again before Executar. A test moves time
 * through decorrido or steps into a wait through aoDormir, then compares statuses, messages and
 * logs.
 */
#include "server/tasks/maintenance/TTarefaSat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/base/Exception.h"
#include "server/tasks/maintenance/tests/ProgramasTeste.h"

using namespace std::chrono_literals;

namespace {

class TTarefaSatDb : public ProgramasTeste {
 protected:
  // A task made at 22:00 of 10 March 2026 by the test's clock.
  TTarefaSatDb() : relogioNoite(plat::encodeDate(2026, 3, 10) + plat::encodeTime(22, 0, 0, 0)) {}

  std::unique_ptr<TTarefaSat> tarefa(std::vector<std::string> empresas) {
    auto t = std::make_unique<TTarefaSat>(relogioNoite);
    t->setId(3);
    t->setTipoTarefa(10003);
    t->setDescricao("Notas SAT");
    t->setBase("G1");
    t->getSistema().setSigla("EFQW");
    t->getListaCodigosEmpresas() = std::move(empresas);
    return t;
  }
  // The clock is set after iniciarExecucao, so whatever that call did to the task, Executar runs
  // on relogioNoite.
  int iniciar(TTarefaSat& t) {
    const int run = iniciarExecucao(t);
    t.setRelogio(relogioNoite);
    return run;
  }

  // Shared with the task: the tests change it after handing it over and count on the task seeing
  // the change.
  RelogioTeste relogioNoite;
  const std::string inicio = "A tarefa 3 - Notas SAT foi iniciada.";
  const std::string fim = "A tarefa 3 - Notas SAT foi finalizada.";
};

TEST_F(TTarefaSatDb, TheDeadlineIsSixOClockOfTheNextMorning) {
  // Made at 22:00 on 10 March, the task may run until 06:00 on 11 March.
  EXPECT_EQ(plat::toMillis(tarefa({})->getHorarioLimite()),
            plat::toMillis(plat::encodeDate(2026, 3, 11) + plat::encodeTime(6, 0, 0, 0)));
}

TEST_F(TTarefaSatDb, PastTheDeadlineNoCompanyStarts) {
  instalarPrograma("EFQW", "copiar\n");
  auto t = tarefa({"1", "2"});
  const int run = iniciar(*t);
  // 22:00 plus 8 hours is exactly the limit, so reaching it already counts as exceeding it.
  relogioNoite.decorrido = 8h;  // 06:00:00 sharp
  t->Executar();
  EXPECT_EQ(mensagens(), (std::vector<std::string>{
                             "10002|A tarefa'3 - Notas SAT' e o agendamento ao qual esta tarefa pertence foram "
                             "cancelados por excederem o horário limite permitido para sua execução.",
                             "10002|Excedido o horário limite para execução da tarefa."}));
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10001", "2/10001"}));
  // The program is installed, so the absent file shows that it was never launched.
  EXPECT_FALSE(std::filesystem::exists(programa("EFQW").string() + ".recebido"));
  const auto l = logs(10002);
  // A cancelled task does not write its closing line.
  EXPECT_EQ(std::count(l.begin(), l.end(), fim), 0);
}

// The first run of company 1 raises (its clock fails in the wait); the
// company is run again after company 2 and then succeeds.
TEST_F(TTarefaSatDb, ACompanyWhoseRunRaisesIsTriedAgainAfterTheOthers) {
  // The program keeps running in this mode, which makes the task wait and so reach aoDormir.
  instalarPrograma("EFQW", "esperar\n");
  auto t = tarefa({"1", "2"});
  const int run = iniciar(*t);
  bool falhou = false;
  relogioNoite.aoDormir = [&] {
    // Only the first wait raises; later ones pass, or the second attempt would fail too.
    if (falhou) return;
    falhou = true;
    // The mode is emptied before the throw, so the launches that follow no longer wait.
    gravar(programa("EFQW").string() + ".modo", "");
    throw plat::Exception("relógio parado");
  };
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10004", "2/10004"}));
  // The first attempt's message stays although the company succeeds in the end.
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10002|relógio parado"});
  // Step 1 starts, has no closing line, and starts again under the same number once step 2 is
  // finished.
  EXPECT_EQ(logs(10002),
            (std::vector<std::string>{
                inicio, "A tarefa 'Notas SAT' etapa 1 foi iniciada.", "A tarefa 'Notas SAT' etapa 2 foi iniciada.",
                "A etapa 2 da tarefa 'Notas SAT' foi finalizada.", "A tarefa 'Notas SAT' etapa 1 foi iniciada.",
                "A etapa 1 da tarefa 'Notas SAT' foi finalizada.", fim}));
}

TEST_F(TTarefaSatDb, AMissingProgramFailsEachCompanyWithoutARetry) {
  auto t = tarefa({"1", "2"});
  const int run = iniciar(*t);
  t->Executar();
  const std::string falta = "10002|Não foi possível encontrar o sistema 'EFQW' no caminho indicado nas configurações.\n"
                            "Caminho selecionado: 'C:\\SIS\\'";
  EXPECT_EQ(mensagens(), (std::vector<std::string>{falta, falta}));
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10005"}));
  // Each step starts once: a missing program is an ordinary failure, not an exception that earns a
  // second attempt.
  EXPECT_EQ(logs(10002), (std::vector<std::string>{inicio, "A tarefa 'Notas SAT' etapa 1 foi iniciada.",
                                                   "A tarefa 'Notas SAT' etapa 2 foi iniciada.", fim}));
}

// The watch's own message for a program that ends with an error code; the
// company then fails (never reported as finished).
TEST_F(TTarefaSatDb, AProgramThatFailsEndsItsCompanyInError) {
  // The exit code given here is the one expected in the message's "Código de Saída: 2".
  instalarPrograma("EFQW", "sair 2\n");
  auto t = tarefa({"1"});
  const int run = iniciar(*t);
  t->Executar();
  EXPECT_EQ(status(run), std::vector<std::string>{"1/10005"});
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].ends_with("Código de Saída: 2 Código do Erro: 0")) << m[0];
}

TEST_F(TTarefaSatDb, AnEmptyListWritesOnlyTheFramingLines) {
  auto t = tarefa({});
  iniciar(*t);
  t->Executar();
  EXPECT_EQ(logs(10002), (std::vector<std::string>{inicio, fim}));
  EXPECT_TRUE(mensagens().empty());
}

}  // namespace
