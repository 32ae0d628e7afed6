// The whole EFD-Reinf run of one company: the work group of the task's row
// in the test's own database, the systems root C:\SIS mapped to the test's
// folder, whose company folder EFQW\GRUPO01\7\ is the fixture's company.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/Files.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TQuery.h"
#include "webservice/core/tests/CicloReinfTeste.h"

namespace {

using namespace ciclo_reinf;
using namespace std::chrono_literals;

// The start of a run's closing line. The number of operations and the rounded minutes follow it,
// as in "2 | duracao min: 8", so fechamentos() can find the line by this prefix whatever the
// counts are.
const std::string kFim = "TTarefaReinfController::Executar - fim. Operacoes: ";

// A clock that jumps ahead once the host received a batch.
class RelogioQueSalta : public RelogioTeste {
 public:
  RelogioQueSalta(const TlsServer& servidor, std::chrono::milliseconds salto)
      : RelogioTeste(kInicio), servidor_(servidor), salto_(salto) {}
  plat::TDateTime now() override {
    if (!saltou_) {
      // GET requests do not set off the jump. Once a POST is seen saltou_ stays true, so the time
      // cannot fall back on a later call.
      for (const auto& p : servidor_.requests()) saltou_ = saltou_ || p.method == "POST";
    }
    // TDateTime counts days, hence the division by the 86400000 ms of a day: 8 min 10 s is 490000
    // ms, about 0.00567 of a day.
    return RelogioTeste::now() + (saltou_ ? static_cast<double>(salto_.count()) / 86400000.0 : 0.0);
  }

 private:
  const TlsServer& servidor_;
  std::chrono::milliseconds salto_;
  bool saltou_ = false;
};

class CicloReinfDb : public CicloReinf {
 protected:
  CicloReinfDb() {
    // The code under test finds its database by this name, so the name is pointed at the test's
    // own database before anything runs a query.
    plat::db::define("pg_qw", db_.settings());
    TContextoTarefa::atual().limpar();
  }
  // The path mapping and the pool definition are global and would reach the next test. The body
  // runs before db_ is destroyed, so the name is withdrawn while its database still exists.
  ~CicloReinfDb() override {
    plat::PathMapper::setGlobal({});
    plat::db::undefine("pg_qw");
  }
  void SetUp() override {
    CicloReinf::SetUp();
    plat::PathMapper mapa;
    mapa.mapDrive('C', dir.path());
    plat::PathMapper::setGlobal(mapa);
    fs::create_directories(grupo());
    // A link and not a copy: what the run writes under the work group shows up in pastaEmpresa(),
    // where the tests read it.
    fs::create_directory_symlink(pastaEmpresa(), grupo() / "7");
    // Cleared first so that the row inserted next is the only one and C:\SIS is sure to be the
    // root that is read.
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS') "
        "RETURNING 1");
    tarefa.setIdTarefa(novaTarefa("GRUPO01"));
    // Both hosts answer for events 1 to 3 under P1, so a test that does not care about the
    // environment needs no set-up of its own.
    for (auto* s : {restrita.get(), producao.get()})
      s->answer("GET", "/consulta/lotes/P1", 200, respostaProcessado({1, 2, 3}));
  }

  plat::db::Result sql(const std::string& texto, const plat::db::Params& parametros = {}) {
    TQuery q;
    return q.open(texto, parametros);
  }
  int novaTarefa(const std::string& base) {
    return sql("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ('Envio Reinf', 10008, $1) "
               "RETURNING id_tarefa",
               {base})[0][0]
        .asInt();
  }
  fs::path grupo() const { return dir.path() / "SIS" / "EFQW" / "GRUPO01"; }
  fs::path controle() const { return pastaEmpresa() / "ControleReinf.qd"; }
  // The closing lines of the runs so far.
  std::vector<std::string> fechamentos() const {
    std::vector<std::string> r;
    for (const auto& l : registro.depuracao)
      if (l.rfind(kFim, 0) == 0) r.push_back(l);
    return r;
  }
  // The whole line must match, unlike in fechamentos(), which compares the beginning.
  bool depurou(const std::string& linha) const {
    return std::find(registro.depuracao.begin(), registro.depuracao.end(), linha) != registro.depuracao.end();
  }

  plat::testdb::TestDatabase db_;
};

TEST_F(CicloReinfDb, PastaDaEmpresaECadastroDaReinf) {
  struct Caso {
    const char* nome;
    std::string base;
    int codigo;
    bool conreinf;
    std::string erro;  // the error message; empty: none
    // Whether the run gets far enough to take the exclusivity file and write its closing line; the
    // loop expects both together or neither.
    bool fechou;
  };
  // The group ".." is read as an empty name and leaves its place in the path blank, hence the two
  // backslashes before 7 in the message. A missing CONREINF ends the run too, but silently.
  const Caso casos[] = {
      {"empresa sem pasta", "GRUPO01", 8, true,
       "Envio Reinf: Não foi possível encontrar o diretório da empresa: 'C:\\SIS\\EFQW\\GRUPO01\\8\\'", false},
      // The work group is checked where it comes in: "..\" reaches no folder.
      {"grupo invalido", "..", 7, true,
       "Envio Reinf: Não foi possível encontrar o diretório da empresa: 'C:\\SIS\\EFQW\\\\7\\'", false},
      {"sem CONREINF", "GRUPO01", 7, false, "", false},
      {"empresa 7 do GRUPO01", "GRUPO01", 7, true, "", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The third case deletes CONREINF.QD and nothing else in this loop puts it back, so the last
    // case depends on this fresh start.
    recomecar();
    if (!c.conreinf) fs::remove(pastaEmpresa() / "CONREINF.QD");
    tarefa.setIdTarefa(novaTarefa(c.base));
    tarefa.setCodigoEmpresa(c.codigo);
    tarefa.Executar();
    EXPECT_EQ(registro.erros, c.erro.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.erro});
    EXPECT_EQ(fechamentos().size(), c.fechou ? 1u : 0u);
    // The exclusivity file is only made by a run that takes it.
    EXPECT_EQ(fs::exists(controle()), c.fechou);
    if (!c.fechou) {
      EXPECT_TRUE(registro.avisos.empty());
    }
    // The global company code is set even by runs that are turned away, so it does not tell
    // whether a run went through.
    EXPECT_EQ(VARIAVEISGLOBAIS::CodigoEmpresa, c.codigo);
  }
}

TEST_F(CicloReinfDb, AmbienteDaEmpresaEEsperaDaPrimeiraConsulta) {
  struct Caso {
    int ambiente;
    int codigo;
    bool restrita;
    int espera;
  };
  // Environment 2 alone goes to the restricted host; 0, 1 and 3 all end at production. The wait
  // depends on the event code and not on the environment: 10000 ms for an R-1000, 2000 ms for an
  // R-2010.
  const Caso casos[] = {
      {2, kR2010, true, 2000},
      {1, kR2010, false, 2000},
      // Codes outside the field's options are not restricted production.
      {0, kR2010, false, 2000},
      {3, kR2010, false, 2000},
      // Registrations are given more time before their first query.
      {1, kR1000, false, 10000},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ambiente * 100 + c.codigo);
    recomecar();
    empresa(c.ambiente, kAssinante);
    // Replaces the answer from SetUp, which also reports events 2 and 3, because each case here
    // has just event 1.
    for (auto* s : {restrita.get(), producao.get()})
      s->answer("GET", "/consulta/lotes/P1", 200, respostaProcessado({1}));
    evento({1, c.codigo, 0});
    tarefa.Executar();
    const TlsServer& usado = c.restrita ? *restrita : *producao;
    const TlsServer& outro = c.restrita ? *producao : *restrita;
    EXPECT_EQ(lotes(usado), (std::vector<std::vector<int>>{{1}}));
    EXPECT_EQ(pedidos(usado, "GET").size(), 1u);
    // Not a single request of any kind may reach the other host, so queries are held to the
    // environment as well as sendings.
    EXPECT_TRUE(outro.requests().empty());
    EXPECT_EQ(status(1), 3);
    const auto r = rastros();
    EXPECT_NE(std::find(r.begin(), r.end(), "consultarRetornos: entrada Sleep(ms)=" + std::to_string(c.espera)),
              r.end());
    EXPECT_EQ(registro.erros, std::vector<std::string>{});
  }
}

TEST_F(CicloReinfDb, TempoEsgotadoNoPrimeiroEnvioEncerraACorrida) {
  // The jump is 10 s past the limit of 8 minutes and starts with the first POST. The batch itself
  // still goes out, and the checkpoint right after the sending step finds the time used up.
  RelogioQueSalta relogioSalta(*producao, 8min + 10s);
  tarefa.setRelogio(relogioSalta);
  evento({1, kR2010, 0});
  // While the run holds the company's exclusivity file, no other opener
  // gets it.
  std::vector<bool> tomadoDeFora;
  tarefa.setPump([&] {
    std::string carimbo;
    // Tries to take the same exclusivity file as the run, under the same key. If that ever worked
    // it is given back at once, so the attempt does not disturb the run, and the result is kept
    // for the check at the end.
    const bool tomou = bloquearDiretorioControle("*REINF*" + pastaEmpresa().string() + "/", false, carimbo);
    if (tomou) liberarDiretorioControle(false);
    tomadoDeFora.push_back(tomou);
    return false;
  });
  tarefa.Executar();
  EXPECT_EQ(lotes(*producao), (std::vector<std::vector<int>>{{1}}));
  EXPECT_TRUE(pedidos(*producao, "GET").empty());
  EXPECT_EQ(registro.contar("TTarefaReinfController: limite de tempo por execucao atingido (8 min) em apos "
                            "enviarEventos (fase inicial). Encerrando o ciclo atual para seguir com as proximas "
                            "tarefas."),
            1);
  EXPECT_FALSE(depurou("TTarefaReinfController::Executar - inicio da consulta de retornos."));
  // One event costs two operations, one call that puts it into the batch and one that sends the
  // batch. The 490 s are about 8.17 minutes and are written as 8.
  EXPECT_EQ(fechamentos(), std::vector<std::string>{kFim + "2 | duracao min: 8"});
  // Without this the next line would also pass if the pump had not been called at all.
  ASSERT_FALSE(tomadoDeFora.empty());
  EXPECT_EQ(std::count(tomadoDeFora.begin(), tomadoDeFora.end(), true), 0);
  // Given back, stamped with the moment of the end.
  std::string carimbo;
  // Taking the file hands back the stamp left by the previous holder. The run started at 10:30:00
  // and the jump added 8 min 10 s, which gives 10:38:10.
  EXPECT_TRUE(bloquearDiretorioControle("*REINF*" + pastaEmpresa().string() + "/", false, carimbo));
  liberarDiretorioControle(false);
  EXPECT_EQ(carimbo, "15/12/2026 10:38:10");
}

TEST_F(CicloReinfDb, DuracaoNaLinhaDeFechamento) {
  // The run waits 2 s before its first query; the pump adds the rest.
  const std::pair<std::chrono::milliseconds, int> casos[] = {
      {0ms, 0}, {27999ms, 0}, {28000ms, 1}, {87999ms, 1}, {88000ms, 2},
  };
  for (const auto& [extra, minutos] : casos) {
    SCOPED_TRACE(extra.count());
    recomecar();
    bool somou = false;
    tarefa.setPump([&, extra = extra] {
      // The pump may be called many times in a run; somou makes sure the extra time is added once,
      // or the sums of the table would not hold.
      if (!somou) relogio.decorrido += extra;
      somou = true;
      return false;
    });
    tarefa.Executar();
    EXPECT_EQ(fechamentos(), std::vector<std::string>{kFim + "0 | duracao min: " + std::to_string(minutos)});
  }
}

TEST_F(CicloReinfDb, FechamentoLiberadoEEnviadoNaFaseSeguinte) {
  // The R-2099 starts held back with status 6. As the R-2010 is already at 3, the run moves the
  // closing event to 0 and sends it in a further phase of the same run.
  eventos({{1, kR2010, 3}, {2, kR2099, 6}});
  producao->answer("GET", "/consulta/lotes/P1", 200, respostaProcessado({2}));
  tarefa.Executar();
  EXPECT_TRUE(depurou("TTarefaReinfController::Executar - serie 2000 habilitada, novo envio."));
  EXPECT_FALSE(depurou("TTarefaReinfController::Executar - serie 4000 habilitada, novo envio."));
  EXPECT_EQ(lotes(*producao), (std::vector<std::vector<int>>{{2}}));
  EXPECT_EQ(status(2), 3);
  const auto r = rastros();
  // The query after this later phase waits 1000 ms, not the 2000 ms of the first one.
  EXPECT_NE(std::find(r.begin(), r.end(), "consultarRetornos: entrada Sleep(ms)=1000"), r.end());
}

TEST_F(CicloReinfDb, EstruturaNaoConfirmadaRecusaAntesDoArquivoDeExclusividade) {
  eventos({{1, kR2010, 0}});
  std::ofstream(grupo() / "ExcluirDoReinf.txt", std::ios::binary) << kAssinante << "\r\n";
  // The raw text is kept to compare at the end, which shows that the refused run did not write to
  // the log at all.
  const std::string antes = vorn_test::readText(pastaEmpresa() / "LOGREINF.QD");
  // This switch is global and outlasts the test, so it is set back right after the catch.
  setAceitarEstruturasNaoConfirmadas(false);
  try {
    tarefa.Executar();
    ADD_FAILURE() << "sem recusa";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Estrutura de 'LOGREINF' não confirmada.");
  }
  setAceitarEstruturasNaoConfirmadas(true);
  // The cleanup ran before; nothing of the company went out.
  EXPECT_FALSE(fs::exists(grupo() / "ExcluirDoReinf.txt"));
  // The single POST belongs to the cleanup, which comes before the structure check and goes to the
  // restricted host. The company's own event would have gone to production, which received
  // nothing.
  EXPECT_EQ(pedidos(*restrita, "POST").size(), 1u);
  EXPECT_TRUE(producao->requests().empty());
  // The refusal comes before the exclusivity file is made, so there is no lock left for a later
  // run to trip over.
  EXPECT_FALSE(fs::exists(controle()));
  EXPECT_EQ(vorn_test::readText(pastaEmpresa() / "LOGREINF.QD"), antes);
  EXPECT_EQ(status(1), 0);
  EXPECT_TRUE(fechamentos().empty());
}

}  // namespace
