// The auxiliary-application task base, with fake programs the tests write.
#include "server/core/cadastro/TTarefaControlerAplicacaoAuxiliar.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/base/Strings.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/core/tests/CadastroTeste.h"

namespace fs = std::filesystem;

namespace {

// A kind of the base with a command line of the test's and a record of the
// successful answers it was handed.
class TarefaTeste : public TTarefaControlerAplicacaoAuxiliar {
 public:
  TarefaTeste() : TTarefaControlerAplicacaoAuxiliar("conversor") {}
  std::string getParametrosAplicacao(int codigo) override {
    // Recording the codes shows which companies got as far as asking for a command line, and in
    // what order.
    codigos.push_back(codigo);
    return comando;
  }
  void processarRetornoSucesso(const std::string& saida) override { sucessos.push_back(saida); }
  std::string ClassName() const override { return "TTarefaTeste"; }
  std::string comando;
  std::vector<int> codigos;
  std::vector<std::string> sucessos;
};

class TarefaAuxiliarDb : public CadastroTeste {
 protected:
  TarefaAuxiliarDb() {
    // Group G1 holds companies 7 and 8 only; the tests use 99 as a code that is not found.
    grupo(3, "EFQW\\G1", 60,
          {{{"Codigo", 7}, {"Nome", "Loja Sete"}, {"CNPJ", "11222333000181"}},
           {{"Codigo", 8}, {"Nome", "Oito"}, {"CNPJ", "99888777000166"}}});
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (12, 'Noturno') RETURNING 1");
  }

  // A fake program at C:\S\PROG\<nome>: a shell script of the test.
  std::string programa(const std::string& nome, const std::string& corpo) {
    const fs::path local = CadastroTeste::local("S\\PROG") / nome;
    escrever(local, "#!/bin/sh\n" + corpo + "\n");
    // The script needs its execute bit to be started as a program. The returned path is in Windows
    // form and already quoted, so a test can append arguments after a space.
    fs::permissions(local, fs::perms::owner_all);
    return "\"C:\\S\\PROG\\" + nome + "\"";
  }
  std::unique_ptr<TarefaTeste> tarefa(std::vector<std::string> empresas, const std::string& base = "G1") {
    auto t = std::make_unique<TarefaTeste>();
    t->setId(31);
    t->setTipoTarefa(10020);
    t->setDescricao("Converter notas");
    t->setBase(base);
    t->getSistema().setSigla("EFQW");
    t->getListaCodigosEmpresas() = std::move(empresas);
    // The limit is generous, so that only the test that sets it to zero runs into it.
    t->setTempoMinutosLimite(5);
    return t;
  }
  // Uses schedule 12, the one the constructor inserted.
  int iniciar(TTarefaController& t) { return vorn_test::registrarExecucao(t, 12, "Noturno"); }
  std::vector<std::string> status(int run) { return vorn_test::statusExecucao(run); }
  // "type|text" of the user messages.
  std::vector<std::string> textos() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT tipo_mensagem, mensagem, titulo, coalesce(cpf_cnpj, '') FROM tb_mensagens "
                             "ORDER BY id_mensagem"))
      r.push_back(l[0].asString() + "|" + l[1].asString());
    return r;
  }
  // Failure messages of company 7 in G1 open with this line naming the working folder; success
  // messages do not have it.
  static constexpr const char* kPasta = "Diret\u00f3rio: C:\\S\\EFQW\\G1\\7\n";
};

}  // namespace

TEST_F(TarefaAuxiliarDb, TheOutputDecidesSuccessOrError) {
  // The text the program prints decides the outcome. The word "erro" in any case counts as a
  // failure, even inside "SEM ERROS ENCONTRADOS", and so does printing nothing, which gets a
  // fallback text. The \343 byte is Windows-1252 and must arrive as UTF-8.
  const struct {
    const char* corpo;
    const char* mensagem;
    bool sucesso;
  } casos[] = {
      {"printf 'Arquivo convertido'", "Arquivo convertido", true},
      {"printf 'erro: nota sem chave'", "erro: nota sem chave", false},
      {"printf 'SEM ERROS ENCONTRADOS'", "SEM ERROS ENCONTRADOS", false},
      {"printf 'Convers\\343o feita'", "Convers\u00e3o feita", true},  // Windows-1252 output
      {"exit 3", "Nenhuma mensagem de retorno encontrada.", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo);
    // Clears the messages of the previous case, so that the count of one below belongs to this
    // case.
    sql("DELETE FROM tb_mensagens");
    auto t = tarefa({"7"});
    t->comando = programa("conversor", c.corpo) + " 7";
    const int run = iniciar(*t);
    t->Executar();
    // A status reads "company/status": 10004 for a success, 10005 for a failure.
    EXPECT_EQ(status(run), std::vector<std::string>{std::string("7/") + (c.sucesso ? "10004" : "10005")});
    const auto m = textos();
    ASSERT_EQ(m.size(), 1u);
    // A success is posted as type 10003 with the bare output, which is also handed to
    // processarRetornoSucesso. A failure is posted as 10002 behind the folder line, and the
    // subclass never gets its text.
    if (c.sucesso) {
      EXPECT_EQ(m[0], std::string("10003|") + c.mensagem);
      EXPECT_EQ(t->sucessos, std::vector<std::string>{c.mensagem});
    } else {
      EXPECT_EQ(m[0], std::string("10002|") + kPasta + c.mensagem);
      EXPECT_TRUE(t->sucessos.empty());
    }
    // The folder and the registration number of the last company stay readable after the run.
    EXPECT_EQ(t->getDiretorioTrabalho(), "C:\\S\\EFQW\\G1\\7");
    EXPECT_EQ(t->getInscricaoEmpresa(), "11222333000181");
  }
  // The company of the messages is the task's company.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens WHERE cpf_cnpj = '11222333000181' AND nome_empresa = "
                    "'Loja Sete'"),
            1);
}

TEST_F(TarefaAuxiliarDb, AnEmptyCommandLineRunsNothingAndSucceeds) {
  // comando stays empty. Both companies are still asked for their command line, and both end as
  // successes without a message.
  auto t = tarefa({"7", "8"});
  const int run = iniciar(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"7/10004", "8/10004"}));
  EXPECT_EQ(t->codigos, (std::vector<int>{7, 8}));
  EXPECT_TRUE(textos().empty());
  EXPECT_EQ(t->getInscricaoEmpresa(), "99888777000166");
}

TEST_F(TarefaAuxiliarDb, AProgramThatCannotStartEndsItsCompanyWithAnError) {
  auto t = tarefa({"7"});
  t->comando = "\"C:\\S\\PROG\\naoexiste\" 7";
  const int run = iniciar(*t);
  t->Executar();
  EXPECT_EQ(status(run), std::vector<std::string>{"7/10005"});
  EXPECT_EQ(textos(), std::vector<std::string>{std::string("10002|") + kPasta + "Erro ao criar o processo auxiliar"});
}

TEST_F(TarefaAuxiliarDb, ATimeLimitOfZeroEndsTheProgramAtItsFirstWait) {
  auto t = tarefa({"7", "8"});
  const fs::path pid = local("S\\PROG") / "pid";
  // The shell writes its own process id and then exec replaces it with sleep under the same id, so
  // the file names the very process that must be ended.
  t->comando = programa("conversor", "echo $$ > '" + pid.string() + "'; exec sleep 30");
  t->setTempoMinutosLimite(0);
  RelogioTeste relogio;
  t->setRelogio(relogio);
  const int run = iniciar(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"7/10005", "8/10005"}));
  const auto m = textos();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], std::string("10002|") + kPasta +
                      "Tempo limite de 0 minutos excedido. O processo a aplica\u00e7\u00e3o conversor sera encerrado");
  // Whatever it got to do, nothing of it is left running.
  if (fs::exists(pid)) {
    const auto n = plat::toInt(plat::trim(ler(pid)));
    ASSERT_TRUE(n.has_value());
    // Signal 0 sends nothing and only tests whether the process exists. An unreaped zombie would
    // still be found, so this also proves that the child was reaped.
    EXPECT_NE(::kill(*n, 0), 0);
  }
}

TEST_F(TarefaAuxiliarDb, OnlyTheFirst1023CharactersOfTheCommandLineArePassed) {
  auto t = tarefa({"7"});
  const fs::path recebido = local("S\\PROG") / "recebido";
  // The script stores its first argument without adding a line end, and prints "ok" so that the
  // run has an output.
  const std::string inicio = programa("args", "printf '%s' \"$1\" > '" + recebido.string() + "'; printf ok") + " ";
  // Pads the whole line to 1500 characters. The quoted path and the space take 17, so 1483 x's are
  // sent and 1023 - 17 = 1006 arrive.
  t->comando = inicio + std::string(1500 - inicio.size(), 'x');
  ASSERT_EQ(t->comando.size(), 1500u);
  iniciar(*t);
  t->Executar();
  EXPECT_EQ(ler(recebido), std::string(1023 - inicio.size(), 'x'));
}

TEST_F(TarefaAuxiliarDb, ALongOutputNeverBlocksTheProgram) {
  auto t = tarefa({"7"});
  // 204800 bytes are more than a Linux pipe holds by default (64 KB). The output must therefore be
  // read while the program runs, or the program would stall in its write.
  t->comando = programa("conversor", "head -c 204800 /dev/zero | tr '\\000' 'a'");
  const int run = iniciar(*t);
  t->Executar();
  EXPECT_EQ(status(run), std::vector<std::string>{"7/10004"});
  ASSERT_EQ(t->sucessos.size(), 1u);
  EXPECT_EQ(t->sucessos[0], std::string(204800, 'a'));
}

TEST_F(TarefaAuxiliarDb, AMissingCompanyIsPassedOverAndTheNextOneRuns) {
  auto t = tarefa({"99", "8"});
  t->comando = programa("conversor", "printf 'Arquivo convertido'");
  const int run = iniciar(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"99/10005", "8/10004"}));
  // Company 99 fails before its command line is asked for, so only 8 is recorded.
  EXPECT_EQ(t->codigos, std::vector<int>{8});
  const auto m = textos();
  ASSERT_EQ(m.size(), 2u);
  // The working folder is set before the company is looked up, so the message names folder 99
  // although the company was not found.
  EXPECT_EQ(m[0], "10002|Diret\u00f3rio: C:\\S\\EFQW\\G1\\99\n"
                  "Empresa n\u00e3o foi encontrada. Empresa 99 Diret\u00f3rio: C:\\S\\EFQW\\G1\\");
  EXPECT_EQ(m[1], "10003|Arquivo convertido");
}

TEST_F(TarefaAuxiliarDb, ABadBaseOrABrokenCompanyTableEndsTheWholeTask) {
  escrever(local("S\\EFQW\\G2") / "EMPRESAS.QD", std::string(1000, '*'));  // not a record size
  const std::string etapa = "Erro na execu\u00e7\u00e3o da etapa 1 de 2 referente a tarefa '31 - Converter notas'.\n"
                            "Mensagem: \n";
  // Two failures that end the task rather than one company. The bad base is refused before a
  // working folder is set, so its message lacks the folder line; the broken table is noticed after
  // that.
  const struct {
    const char* base;
    std::string inicio;  // of the one message
    bool inteira;        // the whole message
  } casos[] = {
      {"..\\x", "10002|" + etapa + "Grupo inv\u00e1lido: ..\\x", true},
      {"G2", "10002|Diret\u00f3rio: C:\\S\\EFQW\\G2\\7\n" + etapa + "QWErroFinal", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.base);
    sql("DELETE FROM tb_mensagens");
    auto t = tarefa({"7", "8"}, c.base);
    t->comando = programa("conversor", "printf 'Arquivo convertido'");
    const int run = iniciar(*t);
    t->Executar();
    // The first company fails and the second keeps 10001, the status its row started with, unlike
    // after a missing company, where the next one runs.
    EXPECT_EQ(status(run), (std::vector<std::string>{"7/10005", "8/10001"}));
    EXPECT_TRUE(t->codigos.empty());  // no program started
    const auto m = textos();
    ASSERT_EQ(m.size(), 1u);
    if (c.inteira)
      EXPECT_EQ(m[0], c.inicio);
    else
      EXPECT_EQ(m[0].rfind(c.inicio, 0), 0u) << m[0];
  }
  const auto l = logs();
  EXPECT_NE(std::find(l.begin(), l.end(), "TTarefaTeste::Executar - CATCH : Grupo inv\u00e1lido: ..\\x"), l.end());
}

TEST(TTarefaControlerAplicacaoAuxiliar, WorkingFolderAndOutputBlocks) {
  TTarefaControlerAplicacaoAuxiliar t("conversor");
  EXPECT_EQ(t.getAplicacao(), "conversor");
  EXPECT_EQ(t.getTempoMinutosLimite(), 0);
  t.setDiretorioPrincipalDaTarefa("C:\\S\\EFQW\\INICIAL\\");
  t.definirDiretorioTrabalho(7);
  EXPECT_EQ(t.getDiretorioTrabalho(), "C:\\S\\EFQW\\INICIAL\\7");
  // Each block of 4095 bytes ends at its first zero byte.
  std::string bytes = std::string("ab\0cd", 5);
  // The first block yields "ab" and its z's are dropped. The second starts afresh at byte 4095 and
  // yields "ét", converted from Windows-1252.
  bytes.resize(4095, 'z');
  bytes += std::string("\xe9t\0x", 4);
  EXPECT_EQ(TTarefaControlerAplicacaoAuxiliar::lerSaidaAplicacao(bytes), "ab\u00e9t");
  // Without zero bytes nothing is lost where one block meets the next.
  EXPECT_EQ(TTarefaControlerAplicacaoAuxiliar::lerSaidaAplicacao(std::string(4095, 'q') + "r"),
            std::string(4095, 'q') + "r");
}
