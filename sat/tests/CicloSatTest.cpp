/*
 * Runs the distribution cycle of TfrmPrincipalSat against a test database, with a test clock
 * measuring its waits. The fixture writes conf.ini and the secrets into a temporary folder and
 * sets the global connection resources before a test starts. Tests insert rows, replace the
 * controllers with one that runs a callback, then call the whole run or a single step. Results are
 * read back from the table, the user messages, the debug lines and the elapsed time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "sat/TTarefaWSSatController.h"
#include "sat/TfrmPrincipalSat.h"
#include "sat/tests/SatTeste.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TDMRecursosDB.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A controller of a due row that downloads nothing and runs what the test asks.
class ControladorTeste : public TTarefaWSSatController {
 public:
  explicit ControladorTeste(std::function<void(ControladorTeste&)> executar) : executar_(std::move(executar)) {}
  // Does not call the base Executar, so a row needs no company folder or registry to run.
  void Executar() override { executar_(*this); }

 private:
  std::function<void(ControladorTeste&)> executar_;
};

// How many times `parte` occurs in `texto`.
int ocorrencias(const std::string& texto, const std::string& parte) {
  int n = 0;
  // Moves on by the length of `parte`, so overlapping matches count once; an empty `parte` would
  // never move on.
  for (auto p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + parte.size())) ++n;
  return n;
}

// The program's cycle on a clock of the test's own that starts at 08:00:00,
// with the program folder (conf.ini naming the test's database, the debug
// folder) in a temporary folder and the process's connection resources.
class CicloSatDb : public SatTeste {
 protected:
  // sat_ already exists when this body runs, but it reads conf.ini only in carregarConfig, so
  // writing the file here is early enough.
  CicloSatDb() {
    sql("DELETE FROM tb_distribuicao_sc");
    fs::create_directories(pasta_ / "debug");
    escreverConf("[VORN]\r\nPort=8211\r\n" + secaoBanco());
    // The path comes first, so that the password is stored in the test's own folder.
    plat::secrets::setPath(pasta_ / "secrets.conf");
    plat::secrets::put("postgres_password", plat::testdb::clusterSettings().password);
    recursos_ = std::make_unique<TDMRecursosDB>(pasta_);
    DMRecursosDB = recursos_.get();
  }
  ~CicloSatDb() override {
    // The global is cleared before its object is freed, so it never points at a destroyed one.
    DMRecursosDB = nullptr;
    recursos_.reset();
    plat::secrets::setPath({});
  }

  void escreverConf(const std::string& texto) { std::ofstream(pasta_ / "conf.ini", std::ios::binary) << texto; }
  std::string conf() { return vorn_test::readText(pasta_ / "conf.ini"); }
  std::string debug() { return SatTeste::debug(pasta_); }
  // NSU 40 and a due time an hour ahead: the row is not due, and a reset to NSU 0 shows.
  void linha(const std::string& grupo, int codigo, const char* tipo) {
    sql("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, tipo_documento, ultimo_nsu, ultimo_timestamp,"
        " id_tarefa) VALUES ($1, $2, $3, 40, now() + interval '1 hour', 77)",
        {grupo, codigo, tipo});
  }
  // Every kind runs a controller that notes the kind it was made for.
  void registrarControladores(std::function<void(ControladorTeste&)> executar) {
    // Covers the four keys that executarTarefaById looks up, so no real download can start; "nfe"
    // or an empty kind arrives as "NFE".
    for (const char* tipo : {"NFE", "CTE", "NFCE", "NFCOM"})
      sat_.registrarControlador(tipo, [this, tipo, executar] {
        executados_.push_back(tipo);
        return std::make_unique<ControladorTeste>(executar);
      });
  }

  fs::path pasta_ = raiz_.path() / "programa";
  std::unique_ptr<TDMRecursosDB> recursos_;
  // Declared before sat_, which keeps a reference to it and so must be destroyed first.
  RelogioTeste relogio_{plat::dateOf(plat::now()) + plat::encodeTime(8, 0, 0, 0)};
  TfrmPrincipalSat sat_{relogio_, pasta_};
  std::vector<std::string> executados_;
};

TEST_F(CicloSatDb, TheRunEndsAtThePassThatBeginsThreeHoursAfterTheStart) {
  // A pass waits 3 x 5 s + 45 x 1 s = 60 s. The limit compares whole hours: pass 180 begins at
  // 10,740 s, which divides to 2 and still runs; 10,800 s gives 3 and ends the cycle.
  ASSERT_EQ(sat_.timerInicioTimer(), 0);
  // A pass lasts the 60 s of its waits on this clock: the 181st begins at
  // 11:00:00 exactly and is not run.
  EXPECT_EQ(relogio_.decorrido, 3h);
  const std::string texto = debug();
  // A pass without due rows writes this line once, so its count is the number of passes.
  EXPECT_EQ(ocorrencias(texto, "Nenhum resultado encontrado."), 180);
  const auto reinicio = texto.find("Reiniciando automaticamente.");
  ASSERT_NE(reinicio, std::string::npos) << texto;
  EXPECT_NE(texto.find("Fechando ServicoSat.", reinicio), std::string::npos);
  EXPECT_TRUE(sat_.encerrarAplicativo);
  EXPECT_TRUE(erros().empty());
}

TEST_F(CicloSatDb, AStopDuringTheRestEndsItWithinASecond) {
  // Three 5 s waits end at 15 s, so the stop falls in the first 1 s step of the rest; that step
  // ends at 16 s and the next is not begun.
  relogio_.em(15500ms, [this] { sat_.FormClose(); });
  ASSERT_EQ(sat_.timerInicioTimer(), 0);
  EXPECT_EQ(relogio_.decorrido, 16s);
  EXPECT_EQ(ocorrencias(debug(), "Nenhum resultado encontrado."), 1);
  EXPECT_EQ(debug().find("Reiniciando automaticamente."), std::string::npos);
}

TEST_F(CicloSatDb, TheOneShotRequestsAreReadOnceAndLeaveTheRestOfTheFileAsItWas) {
  // A reset for one company needs its folder on disk, so only GRUPO 5 gets one.
  criarEmpresa("GRUPO", 5);
  struct Caso {
    std::vector<std::string> pedidos;  // lines of [VORN] the program must delete
    std::vector<std::string> reiniciadas;
    std::string erro;
  };
  const std::string dirInvalido = "Erro ao Resetar NSU|ResetarNSUEmpresa: Diretorio inválido:";
  // In order: all rows; one company, its group matched without regard to case; company 0, which is
  // below 1 and asks for nothing, without a message; a group with no folder, which gives an error
  // and resets nothing.
  const std::vector<Caso> casos = {
      {{"ResetarNSU=1"}, {"GRUPO:5:CTE", "GRUPO:5:NFE", "GRUPO:6:NFE", "OUTRO:5:NFE"}, ""},
      {{"EmpresaResetarNSU=5", "GrupoResetarNSU=grupo", "Versao2=3"}, {"GRUPO:5:CTE", "GRUPO:5:NFE"}, ""},
      {{"EmpresaResetarNSU=0", "GrupoResetarNSU=GRUPO"}, {}, ""},
      {{"ResetarNSU=0", "EmpresaResetarNSU=5", "GrupoResetarNSU=NADA"},
       {},
       dirInvalido + pastaSistemas_ + "EFQW\\NADA\\5\\"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.pedidos[0]);
    sql("DELETE FROM tb_distribuicao_sc");
    sql("DELETE FROM tb_mensagens");
    linha("GRUPO", 5, "NFE");
    linha("GRUPO", 5, "CTE");
    linha("GRUPO", 6, "NFE");
    linha("OUTRO", 5, "NFE");
    // The requests among the lines the program must keep byte for byte
    // (the server's settings, a comment, odd spacing, a key that only
    // begins like one of them).
    std::string antes = "[VORN]\r\nPort=8211\r\n";
    for (const auto& p : caso.pedidos) antes += p + "\r\n";
    // The ResetarNSU=1 under [OUTRA] must neither act nor be deleted, since only [VORN] is read;
    // if it acted, the last three cases would reset every row.
    const std::string resto =
        "; comentário\r\nResetarNSUTodos = 1\r\n\r\n" + secaoBanco() + "[OUTRA]\r\nResetarNSU=1\r\n";
    escreverConf(antes + resto);

    // A new object for each case, because a run leaves encerrarAplicativo set. With the flag set
    // beforehand, the loop ends before its first wait, but after carregarConfig and both resets.
    TfrmPrincipalSat sat(relogio_, pasta_);
    sat.FormClose();  // the start-up only
    ASSERT_EQ(sat.timerInicioTimer(), 0);

    EXPECT_EQ(conf(), "[VORN]\r\nPort=8211\r\n" + resto);
    std::vector<std::string> reiniciadas;
    // Rows from linha hold NSU 40 and a future due time, so only reset ones match; the sort fits
    // the order of the expected lists.
    for (const auto& l : sql("SELECT grupo || ':' || codigo_empresa || ':' || tipo_documento FROM tb_distribuicao_sc"
                             " WHERE ultimo_nsu = 0 AND ultimo_timestamp = CAST('yesterday' AS timestamp)"
                             " ORDER BY 1"))
      reiniciadas.push_back(l[0].asString());
    EXPECT_EQ(reiniciadas, caso.reiniciadas);
    EXPECT_EQ(erros(), caso.erro.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.erro});
  }
}

TEST_F(CicloSatDb, EachKindRunsItsControllerAndReportsItsErrorsInItsOwnWords) {
  struct Caso {
    std::string tipo;
    std::string controlador;
    std::string erro;  // title|text
    bool depura;
  };
  const std::vector<Caso> casos = {
      {"CTE", "CTE", "Distribuição Sat|Erro em ServicoSat Cte:falhou", true},
      {"NFCE", "NFCE", "Distribuição Sat|Erro em ServicoSat Nfce:falhou", false},
      {"NFCOM", "NFCOM", "Distribuicao Sat|Erro em ServicoSat NFCom:falhou", false},
      {"NFE", "NFE", "Distribuição Sat|Erro em ServicoSat Nfe:falhou", true},
      {"nfe", "NFE", "Distribuição Sat|Erro em ServicoSat Nfe:falhou", true},
      {"Cte", "NFE", "Distribuição Sat|Erro em ServicoSat Nfe:falhou", true},
      {"", "NFE", "Distribuição Sat|Erro em ServicoSat Nfe:falhou", true},
  };
  std::vector<std::string> recebido;
  // History id 1 is expected although -1 is passed below: executarTarefaById ignores that
  // argument.
  registrarControladores([&](ControladorTeste& c) {
    recebido = {std::to_string(c.getIdHistoricoAgendamento()), std::to_string(c.getIdAgendamento()),
                std::to_string(c.getIdTarefa()), std::to_string(c.getCodigoEmpresa()), c.getBase()};
    // Compares addresses: the controller must get the cycle's own clock, not another one.
    EXPECT_EQ(&c.getRelogio(), &relogio_);
    throw plat::Exception("falhou");
  });
  for (const auto& caso : casos) {
    SCOPED_TRACE("kind '" + caso.tipo + "'");
    sql("DELETE FROM tb_mensagens");
    executados_.clear();
    // The debug text grows from case to case, so only what follows this length belongs to the
    // current one.
    const auto inicio = debug().size();
    sat_.executarTarefaById(12, 34, -1, 5, "grupo", caso.tipo);

    EXPECT_EQ(executados_, std::vector<std::string>{caso.controlador});
    EXPECT_EQ(recebido, (std::vector<std::string>{"1", "12", "34", "5", "grupo"}));
    EXPECT_EQ(erros(), std::vector<std::string>{caso.erro});
    const std::string linhas = debug().substr(inicio);
    // Cuts the title off: "Distribuição Sat|Erro em ServicoSat Cte:falhou" leaves the part after
    // the bar, which is what the debug line holds.
    const std::string texto = caso.erro.substr(caso.erro.find('|') + 1);
    // An equality, so the kinds without debug output are checked for the line's absence too.
    EXPECT_EQ(linhas.find(texto) != std::string::npos, caso.depura) << linhas;
    EXPECT_EQ(linhas.find("executarTarefaById - tarefa->Executar") != std::string::npos, caso.depura) << linhas;
    EXPECT_EQ(linhas.find("executarTarefaById " + caso.controlador) != std::string::npos, caso.depura) << linhas;
    EXPECT_NE(linhas.find("Fim do executarTarefaById."), std::string::npos) << linhas;
  }
  // The notice names group and company but not the kind, so all the cases write the same text and
  // the count equals their number.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem = $1",
                    {"Distribuição SAT-SC - Processando empresa: grupo\\5"}),
            static_cast<int>(casos.size()));
}

TEST_F(CicloSatDb, AControllerThatFailsDoesNotStopTheNextDueRow) {
  linha("G", 1, "NFE");
  linha("G", 2, "nfe");
  linha("G", 3, "NFSE");  // another writer's kind, never due here
  // Makes all three rows due, so only its kind keeps the NFSE row out.
  sql("UPDATE tb_distribuicao_sc SET ultimo_timestamp = now() - interval '1 minute'");
  semAgendamentos();
  std::vector<int> empresas;
  registrarControladores([&](ControladorTeste& c) {
    empresas.push_back(c.getCodigoEmpresa());
    EXPECT_EQ(c.getIdAgendamento(), 0);
    // Fails on whichever row comes first, as the selection has no ORDER BY; for the same reason
    // only the number of companies is checked.
    if (empresas.size() == 1) throw plat::Exception("sem resposta");
  });
  sat_.receberNovosDfes();
  EXPECT_EQ(executados_, (std::vector<std::string>{"NFE", "NFE"}));
  EXPECT_EQ(empresas.size(), 2u);
  EXPECT_EQ(erros(), std::vector<std::string>{"Distribuição Sat|Erro em ServicoSat Nfe:sem resposta"});
  // Without a continuous schedule the id handed on is 0.
  EXPECT_EQ(sat_.idAgendamento, 0);
  EXPECT_NE(debug().find("Fim do receberNovosDfes."), std::string::npos);
}

TEST_F(CicloSatDb, AStopDuringACompanysRunLetsItFinishAndRunsNoOtherRow) {
  linha("G", 1, "NFE");
  linha("G", 2, "CTE");
  // A SAT task belonging only to another group would make the table upkeep delete these rows
  // before the selection; with no task at all that delete is skipped.
  sql("UPDATE tb_distribuicao_sc SET ultimo_timestamp = now() - interval '1 minute'");
  registrarControladores([&](ControladorTeste&) { sat_.FormClose(); });
  ASSERT_EQ(sat_.timerInicioTimer(), 0);
  // Either row may be the one that ran, so the kind is not checked.
  EXPECT_EQ(executados_.size(), 1u);
  // The pass leaves right after its row: no third wait, no rest.
  EXPECT_EQ(relogio_.decorrido, 10s);
}

}  // namespace
