// The preservation task against a database of its own, over desktop folders
// built through the record engine: C:\SIS\ mapped to a temporary folder, the
// users register in DADOSGERAIS and the users' logs in the group folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/lgpd/SubsistemaLGPD.h"
#include "server/lgpd/TDMUsuarios.h"
#include "server/lgpd/TTarefaPreservarLogsLGPDController.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TReferenciaLimpeza.h"
#include "server/persistence/testing/BancoTeste.h"

namespace fs = std::filesystem;

namespace {

// One desktop log record; the defaults give the time 09:05:07, which the tests expect in the
// copied rows.
struct Registro {
  const char* data;  // ddmmyyyy
  const char* arquivo;
  std::string detalhes = "Nome: Ana";
  int hora = 9, minuto = 5, segundo = 7;
};

// Gives each test a database, a server folder and a mapped C: drive, with helpers that write
// desktop files, run the task and read back its results.
class TTarefaPreservarLogsLGPDDb : public BancoTeste {
 protected:
  TTarefaPreservarLogsLGPDDb() {
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\SIS' RETURNING 1");
    // The update covers a database that already has a settings row; without one, the row is
    // inserted.
    if (inteiro("SELECT count(*)::int FROM tb_configuracao_tarefas") == 0)
      sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS') "
          "RETURNING 1");
    fs::create_directories(servidor());
    fs::create_directories(sis() / "DADOSGERAIS");
    plat::PathMapper mapa;
    mapa.mapDrive('C', raiz_ / "C");
    plat::PathMapper::setGlobal(mapa);
    recursos_ = std::make_unique<TDMRecursosDB>(servidor());
    DMRecursosDB = recursos_.get();
    // The task's own clean-up of older files is looked at by its own test.
    plat::createEmptyFile((servidor() / "DELLOGSOLD.QD").string());
    // Registers the task kinds, so executar can get its controller from the factory by kind
    // number.
    criarSubsistemaLGPD()->registrarTarefas();
  }
  ~TTarefaPreservarLogsLGPDDb() override {
    removerCriadoresTarefas();
    // The global pointer is cleared before the object it points to is destroyed.
    DMRecursosDB = nullptr;
    recursos_.reset();
    plat::PathMapper::setGlobal({});
  }

  fs::path servidor() const { return raiz_ / "servidor"; }
  fs::path sis() const { return raiz_ / "C" / "SIS"; }
  // Creates the folder as well, so calling it is enough to make a group exist for the task.
  fs::path grupo(const std::string& sistema, const std::string& nome) const {
    fs::create_directories(sis() / sistema / nome);
    return sis() / sistema / nome;
  }

  // A user of the register; the codes are given in increasing order.
  void usuario(int codigo, const std::string& nome, int diasLog = 0, const char* dataSaida = nullptr) {
    usuarios(codigo, codigo, nome, diasLog, dataSaida);
  }
  // Users `de` to `ate`, named `nome` + their number.
  void usuarios(int de, int ate, const std::string& nome, int diasLog = 0, const char* dataSaida = nullptr) {
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    TDMUsuarios m;
    QWDataSource ds("DSUsu");
    ds.SetTabela(&m.TBUsuarios);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((sis() / "DADOSGERAIS").string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (int codigo = de; codigo <= ate; ++codigo) {
      ds.Insert();
      ds.SV("Codigo", codigo);
      // A single user keeps the plain name; a range gets numbers, so "U" from 1 to 300 gives U1 to
      // U300.
      ds.SV("Nome", de == ate ? nome : nome + std::to_string(codigo));
      ds.SV("DataCadastro", "01012020");
      ds.SV("DiasLog", diasLog);
      // Left unset for a user still active; a departure date makes the task skip the user.
      if (dataSaida) ds.SV("DataSaida", dataSaida);
      ds.Post();
    }
    ds.Close();
  }

  // Appends records to user `numero`'s log in `pasta`.
  void log(const fs::path& pasta, int numero, const std::vector<Registro>& registros) {
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    vg.DiretorioPrincipal = pasta.string() + "/";
    vg.NumeroUsuario = numero;
    TDMUsuarios m;
    QWDataSource ds("DSLog");
    ds.SetTabela(&m.TBLog);
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (const auto& r : registros) {
      ds.Insert();
      ds.SV("Data", r.data);
      ds.SV("Hora", r.hora);
      ds.SV("Minuto", r.minuto);
      ds.SV("Segundo", r.segundo);
      ds.SV("Empresa", 12);
      ds.SV("Arquivo", r.arquivo);
      ds.SV("Operacao", 1);
      ds.SV("Registro", 44);
      // An empty text leaves the field unset, which the copy stores as "0".
      if (!r.detalhes.empty()) ds.SV("Detalhes", r.detalhes);
      ds.Post();
    }
    ds.Close();
  }

  // The codes and dates of user `numero`'s log records, in file order.
  std::vector<std::string> registrosLog(const fs::path& pasta, int numero) {
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    vg.DiretorioPrincipal = pasta.string() + "/";
    vg.NumeroUsuario = numero;
    TDMUsuarios m;
    QWDataSource ds("DSLog");
    ds.SetTabela(&m.TBLog);
    ds.Open(true);
    std::vector<std::string> r;
    for (ds.First(); !ds.Eof(); ds.Next())
      r.push_back(std::to_string(ds.GV("Codigo").inteiro()) + ":" + ds.GT("Arquivo"));
    ds.Close();
    return r;
  }

  // Builds the task through the factory and runs it under the given clock. The cast confirms the
  // kind leads to this controller and gives access to setReferenciaLimpeza.
  void executar(RelogioTeste& relogio, TReferenciaLimpeza* referencia = nullptr) {
    std::unique_ptr<TTarefaController> tarefa = criarControllerPorTipo(10018);
    auto* lgpd = dynamic_cast<TTarefaPreservarLogsLGPDController*>(tarefa.get());
    ASSERT_NE(lgpd, nullptr);
    if (referencia) lgpd->setReferenciaLimpeza(*referencia);
    tarefa->setId(10003);
    tarefa->setDescricao("Preserva\u00e7\u00e3o dos Logs LGPD");
    tarefa->setRelogio(relogio);
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    tarefa->Executar();
  }
  // By default the run starts at 23:00 on 15/03/2024, so its limit is 06:00 on the 16th. Retention
  // dates in the tests are counted from this day.
  void executar(plat::TDateTime quando = plat::encodeDate(2024, 3, 15) + plat::encodeTime(23, 0, 0, 0)) {
    RelogioTeste relogio(quando);
    executar(relogio);
  }

  // A run whose night ends (the clock jumps past 06:00) as soon as the mark
  // table gets its first row; whether it did.
  bool executarAteAMarca(const std::string& tabelaMarca) {
    RelogioTeste relogio(plat::encodeDate(2024, 3, 15) + plat::encodeTime(23, 0, 0, 0));
    bool passou = false;
    relogio.aoDormir = [&] {
      // Checks the mark table whenever the hook is called; the flag lets the clock jump only once.
      if (!passou && sql("SELECT codigo FROM " + tabelaMarca).size() == 1) {
        passou = true;
        // 23:00 plus eight hours is 07:00, one hour past the limit.
        relogio.decorrido += std::chrono::hours(8);
      }
    };
    executar(relogio);
    return passou;
  }

  // The task's debug messages are the log rows of type 10999; they pile up over several runs of
  // one test unless the test clears tb_log.
  std::vector<std::string> linhas() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10999 ORDER BY id_log"))
      r.push_back(l[0].asString());
    return r;
  }
  bool registrou(const std::string& linha) {
    const auto l = linhas();
    return std::find(l.begin(), l.end(), linha) != l.end();
  }
  // Joins the nine columns of each copied row with "|". The date is sorted as text, day first, so
  // 01/04 would come before 05/03; the tests that compare the order stay within one month.
  std::vector<std::string> copiados() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT sistema, codigousuario, grupo, datahora, operacao, empresa, arquivo, registro, "
                             "detalhes FROM tb_lgpd_logs ORDER BY datahora, detalhes")) {
      std::string s;
      for (int i = 0; i < 9; ++i) s += (i ? "|" : "") + l[i].asString();
      r.push_back(s);
    }
    return r;
  }

  vorn_test::TempDir tmp_{"lgpd"};
  // Initialised from tmp_, so it has to be declared after it.
  const fs::path raiz_ = tmp_.path();
  std::unique_ptr<TDMRecursosDB> recursos_;
  TDMMensagens servico_;
};

}  // namespace

// The "0" for empty details is decided after the removals, since "#" alone also becomes "0". CR LF
// goes only when "<>:" follows; an ordinary line break stays.
TEST(LimpezaDetalhes, AsStored) {
  const struct {
    std::string de, para;
  } casos[] = {{"", "0"},
               {"d'\u00c1vila", "d\"\u00c1vila"},
               {"a#b#", "ab"},
               {"#", "0"},
               {"linha\r\n<>:Campo", "linhaCampo"},
               {"linha\r\nsegunda", "linha\r\nsegunda"},
               {std::string("a\0b", 3), "ab"}};
  for (const auto& c : casos) EXPECT_EQ(limparDetalhesLog(c.de), c.para);
  EXPECT_TRUE(TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais("empresas"));
  // The whole code has to match: neither a shorter name nor one with a trailing space counts as
  // personal data.
  EXPECT_FALSE(TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais("EMPRESA"));
  EXPECT_FALSE(TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais("FUNCI "));
}

// Records 1 and 3 belong to personal-data tables and record 2 does not, so two rows are copied,
// yet the mark ends at 3 because passed records move it too.
TEST_F(TTarefaPreservarLogsLGPDDb, CopiesPersonalDataRecordsOnce) {
  usuario(1, "Ana Lima");
  const fs::path g = grupo("DPQW", "Grupo1");
  log(g, 1,
      {{"05032021", "FUNCI", "Nome: d'Ana\r\n<>:Sal\u00e1rio #1\r\nfim"},
       {"05032021", "EMPRESA"},
       {"06032021", "empresas", ""}});
  executar();
  // The folder is called Grupo1, but the group is stored in upper case.
  const int id = inteiro("SELECT id FROM tb_lgpd_grupos WHERE grupo = 'GRUPO1' AND sistema = 10002");
  const std::string g1 = "10002|1|" + std::to_string(id) + "|";
  EXPECT_EQ(copiados(),
            (std::vector<std::string>{g1 + "05/03/2021 09:05:07|1|12|FUNCI|44|Nome: d\"AnaSal\u00e1rio 1\r\nfim",
                                      g1 + "06/03/2021 09:05:07|1|12|empresas|44|0"}));
  EXPECT_EQ(sql("SELECT nomeusuario FROM tb_lgpd_usuarios WHERE codigousuario = 1")[0][0].asString(), "ANA LIMA");
  EXPECT_EQ(inteiro("SELECT codigo FROM tb_lgpd_ultimo_cod_lido"), 3);
  // The log is not cleared between the runs, so this absence proves that the message checked below
  // came from the second run.
  EXPECT_FALSE(registrou("N\u00e3o h\u00e0 nenhum log novo desde o \u00faltimo processamento."));
  EXPECT_TRUE(registrou("Grupos Encontrados:\r\n\r\nGRUPO1\r\n"));
  EXPECT_TRUE(registrou("A tarefa 10003 - Preserva\u00e7\u00e3o dos Logs LGPD foi finalizada."));

  // The second run resumes after code 3 and finds nothing, so the row count stays at 2.
  executar();
  EXPECT_EQ(copiados().size(), 2u);
  EXPECT_TRUE(registrou("N\u00e3o h\u00e0 nenhum log novo desde o \u00faltimo processamento."));
}

// Each record names the user it was written for, so a wrong file would show as a mismatch between
// user code and details.
TEST_F(TTarefaPreservarLogsLGPDDb, EachUserNumberReadsItsOwnFile) {
  // The users loop runs up to the number of users in the register.
  usuarios(1, 300, "U");
  const fs::path g = grupo("EFQW", "BASE");
  for (int n : {1, 10, 100}) log(g, n, {{"05032021", "CLIENTES", "de " + std::to_string(n)}});
  // A file the engine would never give user 300: it is skipped.
  fs::copy_file(g / "GLG001.QD", g / "GLG300.QD");
  executar();
  std::vector<std::string> detalhes;
  for (const auto& l : sql("SELECT codigousuario, detalhes FROM tb_lgpd_logs ORDER BY codigousuario"))
    detalhes.push_back(l[0].asString() + ":" + l[1].asString());
  EXPECT_EQ(detalhes, (std::vector<std::string>{"1:de 1", "10:de 10", "100:de 100"}));
  EXPECT_TRUE(registrou("processarLogs C:\\SIS\\EFQW\\BASE\\GLG010.QD"));
  EXPECT_TRUE(
      registrou("Usu\u00e1rio sem arquivo de log pr\u00f3prio (n\u00famero acima de 299). C:\\SIS\\EFQW\\BASE\\"));
}

TEST_F(TTarefaPreservarLogsLGPDDb, AUserRegisteredDuringTheRunIsReachedTheSameNight) {
  usuario(1, "Um");
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"05032021", "FUNCI", "do um"}});
  // User 2 already has a log file but is not in the register yet.
  log(g, 2, {{"05032021", "FUNCI", "do dois"}});
  // While the first user's records are copied, the office registers another.
  RelogioTeste relogio(plat::encodeDate(2024, 3, 15) + plat::encodeTime(23, 0, 0, 0));
  bool registrado = false;
  relogio.aoLer = [&] {
    // Waits until the task has logged user 1 as current, then acts once. The flag is set before
    // the registration, so another clock reading cannot repeat it.
    if (registrado || !registrou("Usu\u00e1rio Atual 001")) return;
    registrado = true;
    usuario(2, "Dois");
  };
  executar(relogio);
  EXPECT_TRUE(registrado);
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_lgpd_logs WHERE detalhes IN ('do um', 'do dois')"), 2);
}

// User 1 left on 01/01/2024, before the run, and user 2 has a log but no register entry; nothing
// of either is copied.
TEST_F(TTarefaPreservarLogsLGPDDb, AbsentAndDepartedUsersAreSkipped) {
  usuario(1, "Um", 0, "01012024");
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"05032021", "FUNCI"}});
  log(g, 2, {{"05032021", "FUNCI"}});
  executar();
  EXPECT_TRUE(copiados().empty());
  EXPECT_TRUE(registrou("Usu\u00e1rio possui Data de Sa\u00edda no Cadastro de Usuarios. C:\\SIS\\DPQW\\G\\"));
}

// Two threads read different users in different groups at once, then the task runs on a thread of
// its own. With engine folders or user number shared between threads, a reader could open the
// other's file.
TEST_F(TTarefaPreservarLogsLGPDDb, TwoRunsOnTwoThreadsReadTheirOwnUsersFiles) {
  usuario(1, "Um");
  usuario(2, "Dois");
  const fs::path a = grupo("DPQW", "A");
  const fs::path b = grupo("DPQW", "B");
  log(a, 1, {{"05032021", "FUNCI", "A1"}});
  log(a, 2, {{"05032021", "FUNCI", "A2"}});
  log(b, 1, {{"05032021", "FUNCI", "B1"}});
  log(b, 2, {{"05032021", "FUNCI", "B2"}, {"06032021", "CLI", "B2b"}});
  // Each thread works one user of one group at a time, through the engine
  // state of its own thread.
  std::vector<std::string> vistos[2];
  std::thread t1([&] { vistos[0] = registrosLog(a, 1); });
  std::thread t2([&] { vistos[1] = registrosLog(b, 2); });
  t1.join();
  t2.join();
  EXPECT_EQ(vistos[0], (std::vector<std::string>{"1:FUNCI"}));
  EXPECT_EQ(vistos[1], (std::vector<std::string>{"1:FUNCI", "2:CLI"}));
  // All five records have to arrive exactly once, across both groups and both users.
  std::thread r1([&] { executar(); });
  r1.join();
  std::vector<std::string> detalhes;
  for (const auto& l : sql("SELECT detalhes FROM tb_lgpd_logs ORDER BY detalhes")) detalhes.push_back(l[0].asString());
  EXPECT_EQ(detalhes, (std::vector<std::string>{"A1", "A2", "B1", "B2", "B2b"}));
}

// With 30 days of retention, the run of 15/03/2024 reaches back to 14/02 in this leap year: the
// record of that day goes and the one of 15/02 stays. The FUNCI record is far older but is never
// purged, as it holds personal data.
TEST_F(TTarefaPreservarLogsLGPDDb, PurgeKeepsYoungAndPersonalRecordsUntilTheyAge) {
  usuario(1, "Um", 30);
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"10012023", "FUNCI"}, {"14022024", "EMPRESA"}, {"15022024", "EMPRESA"}, {"01032024", "EMPRESA"}});
  executar(plat::encodeDate(2024, 3, 15) + plat::encodeTime(23, 0, 0, 0));
  EXPECT_EQ(registrosLog(g, 1), (std::vector<std::string>{"1:FUNCI", "3:EMPRESA", "4:EMPRESA"}));
  // The run of the 16th reaches 15/02 and removes record 3. Record 4, of 01/03, is only 21 days
  // old on the 22nd and remains.
  for (int dia = 16; dia <= 22; ++dia) executar(plat::encodeDate(2024, 3, dia) + plat::encodeTime(23, 0, 0, 0));
  EXPECT_EQ(registrosLog(g, 1), (std::vector<std::string>{"1:FUNCI", "4:EMPRESA"}));
  // The mark stops at 3, just before the record that is still too young, so a later run will look
  // at record 4 again.
  EXPECT_EQ(inteiro("SELECT codigo FROM tb_lgpd_ultimo_cod_lido_expurgo"), 3);
}

// The machine's clock 400 days ahead when the server started, its last log
// line written the day before: the purge counts the retention from there and
// takes what the right clock would have taken.
TEST_F(TTarefaPreservarLogsLGPDDb, AClockSetAheadPurgesNoMoreThanTheRightClock) {
  usuario(1, "Um", 30);
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"14022024", "EMPRESA"}, {"15022024", "EMPRESA"}, {"01032024", "EMPRESA"}});
  // Inserted before the reference object is built, so this line is the history it can count from.
  sql("INSERT INTO tb_log (data_hora, mensagem) VALUES ('2024-03-15 22:55:00', 'ultima linha') RETURNING 1");
  // This clock reads April 2025, when all three records would be past their 30 days.
  RelogioTeste relogio(plat::encodeDate(2024, 3, 15) + 400 + plat::encodeTime(23, 0, 0, 0));
  TReferenciaLimpeza referencia(relogio);
  executar(relogio, &referencia);
  // Counting from 15/03/2024 instead, only the record of 14/02 is old enough.
  EXPECT_EQ(registrosLog(g, 1), (std::vector<std::string>{"2:EMPRESA", "3:EMPRESA"}));
}

// A retention of 0 days means keep everything, however old. The start message without the end
// message shows that the purge returns before its loop.
TEST_F(TTarefaPreservarLogsLGPDDb, WithoutRetentionNothingIsPurged) {
  usuario(1, "Um", 0);
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"14022020", "EMPRESA"}});
  executar();
  EXPECT_EQ(registrosLog(g, 1).size(), 1u);
  EXPECT_TRUE(registrou("LGPD - expurgarLogsUsuario INI"));
  EXPECT_FALSE(registrou("LGPD - expurgarLogsUsuario FIM"));
}

// Record 2 is both the copy's mark and old enough to purge, so the mark ends up naming a record
// that no longer exists.
TEST_F(TTarefaPreservarLogsLGPDDb, CopyGoesOnAfterThePurgeRemovedItsMarkedRecord) {
  usuario(1, "Um", 30);
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"10012024", "FUNCI", "antes"}, {"11012024", "EMPRESA"}});
  executar();
  EXPECT_EQ(inteiro("SELECT codigo FROM tb_lgpd_ultimo_cod_lido"), 2);
  EXPECT_EQ(registrosLog(g, 1), (std::vector<std::string>{"1:FUNCI"}));  // the marked record is gone
  // The new record's code has to be above 2 even though record 2 was deleted; otherwise the copy
  // would take it as already done.
  log(g, 1, {{"12032024", "FUNCI", "depois"}});
  executar();
  EXPECT_EQ(copiados().size(), 2u);
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_lgpd_logs WHERE detalhes = 'depois'"), 1);
}

// The EMPRESA record needs no row but still sets the mark, which triggers the clock jump before
// the FUNCI record is reached.
TEST_F(TTarefaPreservarLogsLGPDDb, TimeLimitLeavesThePersonalRecordForTheNextRun) {
  usuario(1, "Um");
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"05032021", "EMPRESA"}, {"05032021", "FUNCI", "segundo"}});
  // Once the first record is marked, the night is over.
  EXPECT_TRUE(executarAteAMarca("tb_lgpd_ultimo_cod_lido"));
  EXPECT_TRUE(copiados().empty());
  // The mark covers only the record that was settled; a mark of 2 here would lose the second
  // record for good.
  EXPECT_EQ(inteiro("SELECT codigo FROM tb_lgpd_ultimo_cod_lido"), 1);
  executar();
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_lgpd_logs WHERE detalhes = 'segundo'"), 1);
}

// Record 1 holds personal data, so the purge passes it and writes its first mark. The clock then
// jumps before record 2 is deleted, and the next run deletes it.
TEST_F(TTarefaPreservarLogsLGPDDb, TimeLimitAtARecordToDeleteLeavesItForTheNextRun) {
  usuario(1, "Um", 30);
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"05012024", "FUNCI"}, {"06012024", "EMPRESA"}});
  EXPECT_TRUE(executarAteAMarca("tb_lgpd_ultimo_cod_lido_expurgo"));
  EXPECT_EQ(registrosLog(g, 1), (std::vector<std::string>{"1:FUNCI", "2:EMPRESA"}));
  executar();
  EXPECT_EQ(registrosLog(g, 1), (std::vector<std::string>{"1:FUNCI"}));
}

TEST_F(TTarefaPreservarLogsLGPDDb, APassingInsertFailureIsRetriedNextRun) {
  usuario(1, "Um");
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"05032021", "FUNCI", "primeiro"}, {"05032021", "FUNCI", "segundo"}});
  sql("CREATE SEQUENCE falhas_lgpd");
  // PostgreSQL does not roll sequences back, so only the very first insert fails even though its
  // transaction is undone. The error raised is outside SQLSTATE classes 22 and 23, so the task
  // treats it as passing.
  sql("CREATE FUNCTION falha_lgpd() RETURNS trigger AS $$ BEGIN IF nextval('falhas_lgpd') = 1 THEN "
      "RAISE EXCEPTION 'falha passageira'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
  sql("CREATE TRIGGER falha_lgpd BEFORE INSERT ON tb_lgpd_logs FOR EACH ROW EXECUTE FUNCTION falha_lgpd()");
  executar();
  // The copy stops at the failed record: the second one is not copied ahead of it and no mark is
  // written, so the next run starts again from the first.
  EXPECT_TRUE(copiados().empty());
  EXPECT_TRUE(sql("SELECT codigo FROM tb_lgpd_ultimo_cod_lido").empty());
  executar();
  std::vector<std::string> detalhes;
  for (const auto& l : sql("SELECT detalhes FROM tb_lgpd_logs ORDER BY detalhes")) detalhes.push_back(l[0].asString());
  EXPECT_EQ(detalhes, (std::vector<std::string>{"primeiro", "segundo"}));
}

// A violated CHECK constraint is SQLSTATE 23514, in class 23, so trying again could never succeed
// and the mark steps over the record.
TEST_F(TTarefaPreservarLogsLGPDDb, ARowTheDatabaseRefusesIsLoggedAndPassed) {
  usuario(1, "Um");
  const fs::path g = grupo("DPQW", "G");
  log(g, 1, {{"05032021", "FUNCI", "recusado"}, {"05032021", "FUNCI", "aceito"}});
  sql("ALTER TABLE tb_lgpd_logs ADD CONSTRAINT sem_recusado CHECK (detalhes <> 'recusado')");
  executar();
  // The second run starts after the refused record, which is why its error is counted only once
  // below.
  executar();
  std::vector<std::string> detalhes;
  for (const auto& l : sql("SELECT detalhes FROM tb_lgpd_logs")) detalhes.push_back(l[0].asString());
  EXPECT_EQ(detalhes, (std::vector<std::string>{"aceito"}));
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_log WHERE mensagem LIKE 'Erro processarLogUsuario:% - CodigoLog: 1'"),
            1);
}

TEST_F(TTarefaPreservarLogsLGPDDb, OlderFilesAreRemovedOncePerInstallation) {
  // The fixture creates this marker for the other tests; without it the clean-up runs.
  fs::remove(servidor() / "DELLOGSOLD.QD");
  for (int n = 1; n <= 5; ++n) usuario(n, "U" + std::to_string(n));
  const fs::path com = grupo("DPQW", "COM");
  const fs::path sem = grupo("DPQW", "SEM");
  // The names use user number 5 and number 0, both plain and padded to three digits.
  const std::vector<std::string> antigos = {"_LGP_5.QD",   "_LGS_5.QD", "_LGP_005.QD",
                                            "_LGS_005.QD", "_LGP_0.QD", "_LGS_000.QD"};
  const std::vector<std::string> confent = {"CONFENT.Q01", "CONFENT.Q02", "CONFENT.QE", "MULTMNO.QD", "MONOMULT.MNO"};
  for (const fs::path& pasta : {com, sem}) {
    for (const auto& n : antigos) plat::createEmptyFile((pasta / n).string());
    for (const auto& n : confent) plat::createEmptyFile((pasta / n).string());
  }
  // The two folders differ only in this file. Its presence decides whether the other CONFENT and
  // MULTMNO files of the group are removed, while the _LGP_ and _LGS_ files go in both.
  plat::createEmptyFile((com / "CONFENT.QD").string());
  executar();
  for (const auto& n : antigos) {
    EXPECT_FALSE(fs::exists(com / n)) << n;
    EXPECT_FALSE(fs::exists(sem / n)) << n;
  }
  EXPECT_FALSE(fs::exists(com / "CONFENT.QD"));
  for (const auto& n : confent) {
    EXPECT_FALSE(fs::exists(com / n)) << n;
    EXPECT_TRUE(fs::exists(sem / n)) << n;
  }
  EXPECT_TRUE(fs::exists(servidor() / "DELLOGSOLD.QD"));
  EXPECT_TRUE(registrou("Processando Arquivos Antigos. C:\\SIS\\DPQW\\COM\\"));
  // Clears the first run's message so that the count at the end speaks for the second run alone.
  sql("DELETE FROM tb_log");
  plat::createEmptyFile((com / "_LGP_5.QD").string());
  executar();
  EXPECT_TRUE(fs::exists(com / "_LGP_5.QD"));
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_log WHERE mensagem LIKE 'Processando Arquivos Antigos.%'"), 0);
}

// Counts the database statements, writes, syncs and renames of a faultless run, then repeats the
// run with each single one of them failing in turn and checks what was left behind.
TEST_F(TTarefaPreservarLogsLGPDDb, AFailureAtAnyWriteSyncRenameOrStatementLosesNothingAndIsReported) {
  usuario(1, "Um", 30);
  const fs::path g = grupo("DPQW", "G");
  // Two records to copy, one old enough to purge, one too young.
  const std::vector<Registro> registros = {{"10012024", "FUNCI", "p1"},
                                           {"11012024", "EMPRESA", "velho"},
                                           {"12012024", "CLIENTES", "p2"},
                                           {"01032024", "EMPRESA", "novo"}};
  // Brings database and log file back to the same start for each case; identities and record codes
  // begin at 1 again, which keeps the operation counts comparable.
  auto reiniciar = [&] {
    sql("TRUNCATE tb_lgpd_logs, tb_lgpd_grupos, tb_lgpd_usuarios, tb_lgpd_ultimo_cod_lido, "
        "tb_lgpd_ultimo_cod_lido_expurgo, tb_log RESTART IDENTITY CASCADE");
    for (const auto& e : fs::directory_iterator(g))
      if (e.path().filename().string().starts_with("GLG001.")) fs::remove(e.path());
    log(g, 1, registros);
  };
  auto detalhesCopiados = [&] {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT detalhes FROM tb_lgpd_logs ORDER BY detalhes")) r.push_back(l[0].asString());
    return r;
  };
  const std::vector<std::string> tudo = {"p1", "p2"};
  // Record 2, of 11/01, is past the 30 days, while record 4, of 01/03, is 14 days old at the run.
  const std::vector<std::string> aposExpurgo = {"1:FUNCI", "3:CLIENTES", "4:EMPRESA"};
  // A failure can surface at different levels, from one record up to the whole run, so any of
  // these messages counts as a report.
  auto falhaRegistrada = [&] {
    for (const auto& l : linhas()) {
      if (l.starts_with("Erro processarLogUsuario:") || l == "Ocorreu um erro inesperado ao Salvar Logs LGPD" ||
          l.starts_with("TTarefaPreservarLogsLGPDController::Executar ") ||
          l.find(" Erro Delete: ") != std::string::npos)
        return true;
    }
    return false;
  };

  reiniciar();
  const plat::io::Op ops[] = {plat::io::Op::Statement, plat::io::Op::Write, plat::io::Op::Sync, plat::io::Op::Rename};
  uint64_t contagens[4] = {};
  {
    plat::io::CountScope contagem;
    executar();
    for (int i = 0; i < 4; ++i) contagens[i] = contagem.count(ops[i]);
  }
  ASSERT_EQ(detalhesCopiados(), tudo);
  ASSERT_EQ(registrosLog(g, 1), aposExpurgo);
  // A count of zero would leave the loop below with no cases and let the test pass without
  // injecting a fault.
  ASSERT_GT(contagens[0], 0u);
  ASSERT_GT(contagens[1], 0u);

  for (int i = 0; i < 4; ++i) {
    for (uint64_t n = 1; n <= contagens[i]; ++n) {
      const std::string caso = "op " + std::to_string(i) + " n " + std::to_string(n);
      reiniciar();
      {
        // Only the n-th operation of this kind fails, with a full disk for writes and an I/O error
        // for the rest. The scope covers the run alone, so preparing and checking are not
        // disturbed.
        plat::io::FaultScope falha(ops[i], n, ops[i] == plat::io::Op::Write ? ENOSPC : EIO);
        executar();
      }
      // Each record is preserved once at most, and the copy's mark never
      // passes a record that is not preserved.
      const auto copiados = detalhesCopiados();
      // The details are sorted, so a record copied twice would show as two equal neighbours.
      EXPECT_TRUE(std::adjacent_find(copiados.begin(), copiados.end()) == copiados.end()) << caso;
      const auto marca = sql("SELECT codigo FROM tb_lgpd_ultimo_cod_lido");
      // Without a mark the value is 0, below the first code, so the two checks that follow ask for
      // nothing.
      const int lido = marca.empty() ? 0 : marca[0][0].asInt();
      auto tem = [&](const char* d) { return std::find(copiados.begin(), copiados.end(), d) != copiados.end(); };
      // A mark of 1 or 2 requires p1, and 3 or more requires p2 as well; record 2 needs no row.
      EXPECT_TRUE(lido < 1 || tem("p1")) << caso;
      EXPECT_TRUE(lido < 3 || tem("p2")) << caso;
      // A copy left incomplete is never a quiet success.
      EXPECT_TRUE(copiados == tudo || falhaRegistrada()) << caso;
      // The records to preserve are still in the desktop's log.
      const auto fonte = registrosLog(g, 1);
      EXPECT_TRUE(std::find(fonte.begin(), fonte.end(), "1:FUNCI") != fonte.end()) << caso;
      EXPECT_TRUE(std::find(fonte.begin(), fonte.end(), "3:CLIENTES") != fonte.end()) << caso;

      // The next night finishes the work.
      executar();
      // Having no fault this time, the second run has to reach the same end as the faultless one,
      // whatever the first left undone.
      EXPECT_EQ(detalhesCopiados(), tudo) << caso;
      EXPECT_EQ(registrosLog(g, 1), aposExpurgo) << caso;
    }
  }
}
