/*
 * Runs the database maintenance driver against a real PostgreSQL cluster and checks what it leaves
 * behind. The creation tests point a TBancoDados at a database name that does not exist yet and
 * drop it by hand where it was created. The migration tests start from a ready TestDatabase, alter
 * its stamp, rows or columns, and run converterBanco or the data script over it. The two
 * subclasses override a protected step so that a run breaks at a known place. The definition files
 * have to be in the program folder before converterBanco is called, since a missing one stops it.
 */
#include "server/persistence/TManutencaoBanco.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/PasswordHash.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/persistence/TBancoDados.h"
#include "server/persistence/tests/ApoioEstrutura.h"

using plat::db::Connection;

namespace {

// Settings that reach the fixture's cluster, for a database named `banco`.
TBancoDados bancoDoCluster(const std::string& banco) {
  const auto c = plat::testdb::clusterSettings();
  TBancoDados b;
  b.setDireruzi(c.host);
  b.setPorta(c.port);
  b.setUsuario(c.user);
  b.setSenha(c.password);
  b.setBanco(banco);
  return b;
}

// Asks the catalogue through the cluster's own settings, because a database that may not exist
// cannot be asked about itself.
bool bancoExiste(const std::string& nome) {
  Connection admin(plat::testdb::clusterSettings());
  return admin.exec("SELECT 1 FROM pg_database WHERE datname = $1", {nome}).size() == 1;
}

// PostgreSQL does not drop the database a session is connected to, so the command goes through the
// cluster's settings, and FORCE ends sessions still open on the target. An identifier cannot be a
// bound parameter, so the name is joined to the text and has to be valid without quotes. A name
// that does not exist passes quietly.
void apagarBanco(const std::string& nome) {
  Connection admin(plat::testdb::clusterSettings());
  admin.exec("DROP DATABASE IF EXISTS " + nome + " WITH (FORCE)");
}

// The table name is pasted into the query, so it has to come from the test itself. A count gives
// one row even for an empty table, which makes the [0] valid.
int64_t contar(Connection& c, const std::string& tabela) {
  return c.exec("SELECT count(*) AS n FROM " + tabela)[0]["n"].asInt64();
}

// Every lookup and registry table, rendered as text in key order.
std::string conteudoDasTabelasDoSistema(Connection& c) {
  std::string out;
  // The ORDER BY matters because PostgreSQL promises no row order without it, and an update that
  // changes nothing can still move a row. The tb_usuarios query leaves out senha, which the test
  // that uses this text compares on its own. tb_versao_db has no order because it is expected to
  // hold one row.
  for (const char* consulta :
       {"SELECT * FROM tb_grupos ORDER BY 1", "SELECT * FROM tb_permissoes ORDER BY 1",
        "SELECT * FROM tb_sistemas ORDER BY 1", "SELECT * FROM tb_atributos ORDER BY 1",
        "SELECT * FROM tb_tipo_mensagens ORDER BY 1", "SELECT * FROM tb_operacoes ORDER BY 1",
        "SELECT * FROM tb_configuracoes ORDER BY 1", "SELECT * FROM tb_permissoes_sistemas ORDER BY 1, 2, 3",
        "SELECT * FROM tb_permissoes_grupos ORDER BY 1, 2",
        "SELECT id_usuario, nome, usuario, id_grupo, id_configuracao FROM tb_usuarios ORDER BY 1",
        "SELECT * FROM tb_tipos_periodicidade ORDER BY 1", "SELECT * FROM tb_cadastro_tarefas ORDER BY 1",
        "SELECT * FROM tb_tipos_interligacao ORDER BY 1", "SELECT * FROM tb_status_execucao ORDER BY 1",
        "SELECT * FROM tb_tipo_log ORDER BY 1", "SELECT * FROM tb_tipos_agendamento ORDER BY 1",
        "SELECT id_tarefa, descricao, id_cad_tarefa FROM tb_tarefas ORDER BY 1", "SELECT * FROM tb_versao_db"}) {
    const auto r = c.exec(consulta);
    for (const auto linha : r) {
      // The separators keep values apart: without them the columns "1" and "23" would read the
      // same as "12" and "3".
      for (int i = 0; i < r.columns(); ++i) out += linha[i].asString() + "|";
      out += "\n";
    }
    out += "--\n";
  }
  return out;
}

// The script runs inside a transaction opened here, so its changes count only once the commit is
// reached.
void rodarScriptDeNovo(Connection& c) {
  plat::db::Transaction t(c);
  TManutencaoBanco::executarScriptDados(c);
  t.commit();
}

// Lets the real data step finish and then queries a table that does not exist. The failure thus
// comes after the rows were written, when there is the most to undo. It serves both a failed
// creation and a failed migration.
class FalhaNosDados : public TManutencaoBanco {
 public:
  using TManutencaoBanco::TManutencaoBanco;

 protected:
  void inserirDadosIniciais(Connection& c) override {
    TManutencaoBanco::inserirDadosIniciais(c);
    c.exec("SELECT 1 FROM tabela_que_nao_existe");
  }
};

// Replaces the real table creation with two statements of which the second must fail, because the
// first has already taken the name tb_meia.
class FalhaNaEstrutura : public TManutencaoBanco {
 public:
  using TManutencaoBanco::TManutencaoBanco;

 protected:
  void criarTabelas(Connection& c) override {
    c.execScript("CREATE TABLE tb_meia (id INTEGER); CREATE TABLE tb_meia (id INTEGER);");
  }
};

}  // namespace

TEST(TManutencaoBancoDb, ANewDatabaseGetsEveryTableItsRowsAndHashedPasswords) {
  const std::string nome = plat::testdb::uniqueDatabaseName("novo");
  auto banco = bancoDoCluster(nome);
  vorn_test::TempDir pasta("pasta");
  apoio::copiarDefinicoes(pasta.path());
  TManutencaoBanco manutencao(banco);
  manutencao.setDiretorioExecutavel(pasta.path());
  // Checks first that the database cannot be reached, so that what follows is a creation and not
  // the upgrade of something left there. An ASSERT may leave the test here, as there is nothing to
  // drop yet.
  ASSERT_FALSE(manutencao.conectarBanco());
  manutencao.converterBanco();
  {
    // The block closes this connection before the second run and the final drop.
    Connection c(banco.parametros());
    const char* tabelas[] = {"tb_agendamentos",
                             "tb_tarefas_agendamentos",
                             "tb_tarefas",
                             "tb_cod_empresas",
                             "tb_cadastro_tarefas",
                             "tb_agendamento_execucao",
                             "tb_tarefa_execucao",
                             "tb_tarefa_backup",
                             "tb_empresas_processar_fgts_digital",
                             "tb_configuracao_tarefas",
                             "tb_tipos_interligacao",
                             "tb_distribuicao_sc",
                             "tb_download_guia_fgts_mensal",
                             "tb_usuarios",
                             "tb_grupos",
                             "tb_permissoes",
                             "tb_permissoes_grupos",
                             "tb_permissoes_sistemas",
                             "tb_atributos",
                             "tb_sistemas",
                             "tb_configuracoes",
                             "tb_tipo_mensagem_sistema_configuracao",
                             "tb_log",
                             "tb_mensagens",
                             "tb_mensagens_usuarios",
                             "tb_mensagens_interligacoes",
                             "tb_mensagens_interligacoes_log",
                             "tb_atualizacoes",
                             "tb_controle_versao",
                             "tb_versao_db",
                             "tb_sincronizacao",
                             "tb_bases_sincronizacao",
                             "tb_sincronizacao_opecoes",
                             "tb_lgpd_logs",
                             "tb_lgpd_grupos",
                             "tb_lgpd_usuarios",
                             "tb_lgpd_ultimo_cod_lido",
                             "tb_lgpd_ultimo_cod_lido_expurgo",
                             "tb_tipo_mensagens",
                             "tb_operacoes",
                             "tb_status_execucao",
                             "tb_tipo_log",
                             "tb_tipos_periodicidade",
                             "tb_tipos_agendamento"};
    for (const char* t : tabelas) {
      // to_regclass gives null for an unknown name instead of raising an error, so a missing table
      // fails under its own name and the loop goes on to the rest.
      EXPECT_EQ(c.exec("SELECT to_regclass($1) IS NOT NULL AS ok", {t})[0]["ok"].asBool(), true) << t;
    }
    EXPECT_EQ(TManutencaoBanco::versaoBanco(c), "2.29");
    // Exact row counts after a creation. A row added to or taken from the shipped data has to be
    // reflected here, and in the test of the insert triggers, which repeats 28 and 2.
    const std::map<std::string, int64_t> contagens = {{"tb_grupos", 2},
                                                      {"tb_permissoes", 2},
                                                      {"tb_sistemas", 13},
                                                      {"tb_atributos", 3},
                                                      {"tb_tipo_mensagens", 7},
                                                      {"tb_operacoes", 7},
                                                      {"tb_configuracoes", 1},
                                                      {"tb_permissoes_sistemas", 18},
                                                      {"tb_permissoes_grupos", 2},
                                                      {"tb_usuarios", 3},
                                                      {"tb_tipos_periodicidade", 5},
                                                      {"tb_cadastro_tarefas", 28},
                                                      {"tb_tipos_interligacao", 6},
                                                      {"tb_status_execucao", 5},
                                                      {"tb_tipo_log", 8},
                                                      {"tb_tipos_agendamento", 4},
                                                      {"tb_tarefas", 3},
                                                      {"tb_versao_db", 1}};
    for (const auto& [tabela, n] : contagens) EXPECT_EQ(contar(c, tabela), n) << tabela;
    EXPECT_EQ(c.exec("SELECT nome FROM tb_sistemas WHERE sigla = 'vorn'")[0]["nome"].asString(), "VORN-Robô");
    // The table has eight rows but none with number 10008, so its numbers do not simply run from
    // 10001 to 10008.
    EXPECT_EQ(c.exec("SELECT count(*) AS n FROM tb_tipo_log WHERE tipo_log = 10008")[0]["n"].asInt(), 0);

    // No password in clear; the administrator logs in with the shipped setting.
    for (const auto linha : c.exec("SELECT usuario, senha FROM tb_usuarios")) {
      EXPECT_TRUE(plat::password::isHash(linha["senha"].asString())) << linha["usuario"].asString();
    }
    const auto admin = c.exec("SELECT senha FROM tb_usuarios WHERE usuario = $1", {"admin"})[0]["senha"].asString();
    EXPECT_TRUE(plat::password::verify("@kx@tm5813", admin));
    EXPECT_FALSE(plat::password::verify("lume846", admin));

    // The logins are unique.
    try {
      // Group 10001 and configuration 10001 are ones that exist, which leaves the repeated login
      // as the reason for the refusal. The catch checks for exactly that, since another database
      // error would prove nothing about uniqueness.
      c.exec("INSERT INTO tb_usuarios (nome, usuario, senha, id_grupo, id_configuracao) VALUES ('x', 'admin', '', "
             "10001, 10001)");
      // ADD_FAILURE records the failure and carries on, while FAIL would return from the test and
      // skip the drop at its end.
      ADD_FAILURE();
    } catch (const plat::db::DatabaseError& e) {
      EXPECT_TRUE(e.uniqueViolation());
    }
  }
  // A second run finds the database at its version and leaves it alone.
  TManutencaoBanco segunda(banco);
  segunda.setDiretorioExecutavel(pasta.path());
  // The stamp is already 2.29 here. This step passes as long as the call throws nothing.
  segunda.converterBanco();
  // No TestDatabase owns this database, so the test has to remove it itself.
  apagarBanco(nome);
}

// Breaks a creation once in the structure step and once in the data step. In both cases the error
// has to name the step, and the half-made database has to be gone.
TEST(TManutencaoBancoDb, AFailedCreationLeavesNoDatabaseBehind) {
  vorn_test::TempDir pasta("pasta");
  apoio::copiarDefinicoes(pasta.path());
  // Takes the object by reference, so the temporary keeps its derived type and converterBanco
  // reaches the overridden step. A parameter by value would slice it down to TManutencaoBanco and
  // the run would not fail.
  auto rodar = [&pasta](TManutencaoBanco&& m) {
    m.setDiretorioExecutavel(pasta.path());
    m.converterBanco();
  };
  struct Caso {
    std::string mensagem;
    std::function<void(TBancoDados&)> rodar;
  } casos[] = {
      {"Erro criando estrutura.\n", [&](TBancoDados& b) { rodar(FalhaNaEstrutura(b)); }},
      {"Erro inserindo dados iniciais.\n", [&](TBancoDados& b) { rodar(FalhaNosDados(b)); }},
  };
  for (auto& caso : casos) {
    // A new name for each case, so that a database left by the first failure cannot change the
    // outcome of the second.
    const std::string nome = plat::testdb::uniqueDatabaseName("falha");
    auto banco = bancoDoCluster(nome);
    try {
      caso.rodar(banco);
      ADD_FAILURE() << caso.mensagem;
    } catch (const plat::Exception& e) {
      // rfind with position 0 looks for the text at the very start only, so the result is 0 for a
      // match and npos otherwise. Only the beginning is compared because the details of the
      // underlying error follow it.
      EXPECT_EQ(std::string(e.what()).rfind(caso.mensagem, 0), 0u) << e.what();
    }
    EXPECT_FALSE(bancoExiste(nome)) << caso.mensagem;
  }
}

TEST(TManutencaoBancoDb, AnUnreachableServerCannotBeCreated) {
  auto banco = bancoDoCluster("vorn");
  // Host, user and password stay those of the cluster; only the port is changed, to one where no
  // PostgreSQL server is expected to listen.
  banco.setPorta("1");
  vorn_test::TempDir pasta("pasta");
  // The definitions are in place so that the unreachable server, and not a missing file, is what
  // stops the run.
  apoio::copiarDefinicoes(pasta.path());
  TManutencaoBanco manutencao(banco);
  manutencao.setDiretorioExecutavel(pasta.path());
  try {
    manutencao.converterBanco();
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Não foi possível criar o Banco de dados. Tente atualizar o sistema novamente.");
  }
}

// The data script has to be repeatable, because a migration runs it over a database that already
// has its rows.
TEST(TManutencaoBancoDb, RunningTheScriptAgainChangesNothing) {
  plat::testdb::TestDatabase db;
  Connection c(db.settings());
  const auto antes = conteudoDasTabelasDoSistema(c);
  const auto senhasAntes = c.exec("SELECT senha FROM tb_usuarios ORDER BY 1");
  rodarScriptDeNovo(c);
  // The second pass works on what the first one left, which would show a change that appears only
  // from the second repetition on.
  rodarScriptDeNovo(c);
  EXPECT_EQ(conteudoDasTabelasDoSistema(c), antes);
  const auto senhasDepois = c.exec("SELECT senha FROM tb_usuarios ORDER BY 1");
  for (int i = 0; i < senhasAntes.size(); ++i) {
    // Compares the stored text, not the password behind it, so hashing an already hashed value
    // again would be noticed. Both lists are sorted by the hash itself, which pairs them up when
    // nothing has changed.
    EXPECT_EQ(senhasDepois[i]["senha"].asString(), senhasAntes[i]["senha"].asString());
  }
}

// Separates what the script owns from what belongs to the office. The name and description of
// built-in rows go back to the shipped text, while a changed password and rows added by users
// stay.
TEST(TManutencaoBancoDb, AMigrationRestoresBuiltInRowsButKeepsPasswordsAndUserRows) {
  plat::testdb::TestDatabase db;
  Connection c(db.settings());
  // One update changes both kinds of value in the same row: the name has to return to
  // "Administrador", and the password has to stay "nova".
  c.exec("UPDATE tb_usuarios SET nome = 'Outro', senha = $1 WHERE id_usuario = 10001", {plat::password::hash("nova")});
  c.exec("UPDATE tb_grupos SET descricao = 'mudado' WHERE id_grupo = 10001");
  c.exec("INSERT INTO tb_grupos (descricao) VALUES ('Meu grupo')");
  // A user of an older version, with the password in clear.
  c.exec("INSERT INTO tb_usuarios (nome, usuario, senha, id_grupo, id_configuracao) VALUES ($1, $2, $3, 10002, 10001)",
         {"Ana", "ana", "s3nh'a"});
  // The table's own triggers are off just for this insert, so the extra stamp goes in as written.
  // They are on again before the script runs, which then has to reduce the two rows to a single
  // 2.29.
  c.exec("ALTER TABLE tb_versao_db DISABLE TRIGGER USER");
  c.exec("INSERT INTO tb_versao_db (versao) VALUES ('1.00')");  // two rows now
  c.exec("ALTER TABLE tb_versao_db ENABLE TRIGGER USER");
  rodarScriptDeNovo(c);

  auto admin = c.exec("SELECT nome, senha FROM tb_usuarios WHERE id_usuario = 10001")[0];
  EXPECT_EQ(admin["nome"].asString(), "Administrador");
  EXPECT_TRUE(plat::password::verify("nova", admin["senha"].asString()));
  EXPECT_EQ(c.exec("SELECT descricao FROM tb_grupos WHERE id_grupo = 10001")[0][0].asString(), "Administradores.");
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_grupos WHERE descricao = 'Meu grupo'")[0][0].asInt(), 1);
  const auto ana = c.exec("SELECT senha FROM tb_usuarios WHERE usuario = 'ana'")[0]["senha"].asString();
  // The script has to replace the clear text with a hash that still accepts the same password. The
  // quote inside it would break any step that pasted the value into SQL unescaped.
  EXPECT_TRUE(plat::password::verify("s3nh'a", ana));
  auto versoes = c.exec("SELECT versao FROM tb_versao_db");
  // An ASSERT, because the next line reads row 0.
  ASSERT_EQ(versoes.size(), 1);
  EXPECT_EQ(versoes[0][0].asString(), "2.29");
}

TEST(TManutencaoBancoDb, TheInsertTriggersOfTheScript) {
  plat::testdb::TestDatabase db;
  Connection c(db.settings());
  // Users cannot add task kinds.
  c.exec("INSERT INTO tb_cadastro_tarefas (id_cad_tarefa, id_sistema, descricao) VALUES (500, 10003, 'x')");
  // The insert raises no error, yet the count stays at the 28 shipped rows: the new one is dropped
  // quietly.
  EXPECT_EQ(contar(c, "tb_cadastro_tarefas"), 28);
  // The task settings table keeps one row.
  c.exec(
      "INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas, unidade_sistemas) VALUES (1, $1, 'C:')",
      {"C:\\QWSFTW\\"});
  c.exec("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas, unidade_sistemas) VALUES (2, 'X', "
         "'D:')");
  auto conf = c.exec("SELECT * FROM tb_configuracao_tarefas");
  // The second insert ends up in the existing row. From (1, first path, C:) and (2, X, D:) comes
  // (10001, first path, D:): the number is fixed, the path already set is kept and the drive is
  // taken from the later insert.
  ASSERT_EQ(conf.size(), 1);
  EXPECT_EQ(conf[0]["id_configuracao"].asInt(), 10001);
  EXPECT_EQ(conf[0]["caminho_sistemas"].asString(), "C:\\QWSFTW\\");
  EXPECT_EQ(conf[0]["unidade_sistemas"].asString(), "D:");
  // Link rows are not doubled.
  c.exec("INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES (10001, 10001)");
  // The pair is already there, so the count stays at 2 and the caller sees no error.
  EXPECT_EQ(contar(c, "tb_permissoes_grupos"), 2);
  // A deleted integration message leaves a copy with its deletion time.
  c.exec("INSERT INTO tb_mensagens_interligacoes (identificador, mensagem) VALUES ('id', 'texto')");
  c.exec("DELETE FROM tb_mensagens_interligacoes");
  auto copia = c.exec("SELECT * FROM tb_mensagens_interligacoes_log");
  ASSERT_EQ(copia.size(), 1);
  EXPECT_EQ(copia[0]["mensagem"].asString(), "texto");
  EXPECT_FALSE(copia[0]["data_hora_insercao"].isNull());
  EXPECT_FALSE(copia[0]["data_hora_exclusao"].isNull());
  // A message is delivered once per user.
  const int id = c.exec("INSERT INTO tb_mensagens (titulo) VALUES ('t') RETURNING id_mensagem")[0][0].asInt();
  c.exec("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem) VALUES (10001, $1)", {id});
  // Unlike the link rows above, a repeated delivery is refused with an error, so code that inserts
  // one has to be ready for it.
  EXPECT_THROW(c.exec("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem) VALUES (10001, $1)", {id}),
               plat::db::DatabaseError);
  // Dates are read day first.
  c.exec("INSERT INTO tb_atualizacoes (id_sistema, datadownload) VALUES (10002, '05/01/2026')");
  // The text means 5 January; read month first, it would come back as 2026-05-01.
  EXPECT_EQ(c.exec("SELECT datadownload FROM tb_atualizacoes")[0][0].asString(), "2026-01-05");
}

namespace {

// A run of the driver on a test's database, with its own program folder.
class Migracao {
 public:
  // The folder has to exist before the definitions are copied into it, which holds because the
  // members are built before this body runs.
  explicit Migracao(const plat::db::ConnectionSettings& s) : fBanco(apoio::bancoDe(s)) {
    apoio::copiarDefinicoes(fPasta.path());
  }
  // Builds a new driver for every call, as a new start of the program would, while the database
  // and the folder with its marker files carry over. T may be a subclass that fails on purpose,
  // and it needs a constructor that takes the settings.
  template <typename T = TManutencaoBanco>
  void rodar() {
    T m(fBanco);
    m.setDiretorioExecutavel(fPasta.path());
    m.converterBanco();
  }
  const vorn_test::TempDir& pasta() const { return fPasta; }

 private:
  vorn_test::TempDir fPasta{"pasta"};
  TBancoDados fBanco;
};

// Changes only the stamp and leaves the structure alone, so the driver meets an older or newer
// number on tables that are really current. There is no WHERE because the table holds one row.
void carimbar(Connection& c, const std::string& versao) { c.exec("UPDATE tb_versao_db SET versao = $1", {versao}); }

// A function, not a global: static initialisers allocate nothing.
std::vector<std::string> tabelasDeConsulta() {
  // pg_dump wants a table name right after each -t, so the entries go in pairs. Besides the lookup
  // tables, the list takes in the schedules, their task links and the task settings, where a
  // repeated run could add rows twice.
  return {"-t", "tb_grupos",
          "-t", "tb_permissoes",
          "-t", "tb_sistemas",
          "-t", "tb_atributos",
          "-t", "tb_tipo_mensagens",
          "-t", "tb_operacoes",
          "-t", "tb_configuracoes",
          "-t", "tb_permissoes_sistemas",
          "-t", "tb_permissoes_grupos",
          "-t", "tb_usuarios",
          "-t", "tb_tipos_periodicidade",
          "-t", "tb_cadastro_tarefas",
          "-t", "tb_tipos_interligacao",
          "-t", "tb_status_execucao",
          "-t", "tb_tipo_log",
          "-t", "tb_tipos_agendamento",
          "-t", "tb_tarefas",
          "-t", "tb_agendamentos",
          "-t", "tb_tarefas_agendamentos",
          "-t", "tb_configuracao_tarefas"};
}

}  // namespace

// An older stamp makes the driver migrate a database that already has everything, so any row added
// or altered by the repetition shows up as a difference between the two dumps.
TEST(TManutencaoBancoDb, ASecondRunWithAnOlderStampKeepsTheRowsAndTheSchedulesOnce) {
  plat::testdb::TestDatabase db;
  Migracao migracao(db.settings());
  std::vector<std::string> argumentos = {"--data-only"};
  const auto tabelas = tabelasDeConsulta();
  argumentos.insert(argumentos.end(), tabelas.begin(), tabelas.end());
  const auto antes = apoio::pgDump(db.settings(), argumentos);
  // Two equal texts that are not dumps would pass the comparison further down, so a text opening
  // with "<" stops the test here.
  ASSERT_EQ(antes.rfind("<", 0), std::string::npos) << antes;
  {
    Connection c(db.settings());
    carimbar(c, "2.28");
  }
  migracao.rodar();
  Connection c(db.settings());
  EXPECT_EQ(TManutencaoBanco::versaoBanco(c), "2.29");
  // Compared with == inside EXPECT_TRUE, so that a difference does not print two whole dumps.
  EXPECT_TRUE(apoio::pgDump(db.settings(), argumentos) == antes);
  for (const char* descricao : {"Preservação dos Logs LGPD", "Verificação Download EConsignado"}) {
    EXPECT_EQ(c.exec("SELECT count(*) FROM tb_agendamentos WHERE descricao = $1", {descricao})[0][0].asInt(), 1);
  }
  // Counts by kind as well as by description, which also catches a second schedule of this kind
  // under another name.
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_agendamentos WHERE tipo_agendamento = 10004")[0][0].asInt(), 1);
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_tarefas_agendamentos ta JOIN tb_agendamentos a USING (id_agendamento) "
                   "WHERE ta.id_tarefa = 10001 AND a.tipo_agendamento = 10004")[0][0]
                .asInt(),
            1);
}

TEST(TManutencaoBancoDb, ADatabaseOfANewerServerIsRefusedAndLeftUntouched) {
  plat::testdb::TestDatabase db;
  Migracao migracao(db.settings());
  {
    Connection c(db.settings());
    carimbar(c, "9.99");
    c.exec("ALTER TABLE tb_log DROP COLUMN json_requisicao");  // what a migration would add back
  }
  // Without table arguments the dump takes in structure, rows and stamp, so the comparison after
  // the refusal covers the whole database.
  const auto antes = apoio::pgDump(db.settings(), {});
  try {
    migracao.rodar();
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "O banco de dados pertence a uma versão mais nova do servidor.");
  }
  EXPECT_TRUE(apoio::pgDump(db.settings(), {}) == antes);
  // The weekly trim writes its date to this file before it deletes anything, so its absence shows
  // that no trim was started either.
  EXPECT_FALSE(std::filesystem::exists(migracao.pasta().path() / "pdLim.QD"));
}

// Needs no database. Numbers are compared as numbers: 2.100 is newer than 2.29 because 100 is
// above 29, and 2.3 is older because 3 is below it. With an equal beginning the longer one wins,
// as in 2.29.1. An empty or malformed version does not count as newer, so it does not lead to a
// refusal.
TEST(TManutencaoBanco, VersionsAreComparedNumberByNumber) {
  struct Caso {
    const char* banco;
    bool maisNova;
  } casos[] = {{"9.99", true},  {"2.30", true},  {"2.100", true}, {"3", true},     {"2.29.1", true},
               {"2.29", false}, {"2.28", false}, {"2.3", false},  {"1.99", false}, {"", false},
               {"abc", false},  {"2.x", false},  {"2..29", false}};
  for (const auto& c : casos) EXPECT_EQ(TManutencaoBanco::versaoMaisNova(c.banco, "2.29"), c.maisNova) << c.banco;
}

TEST(TManutencaoBancoDb, AFailedMigrationLeavesStructureStampAndMarkersAsTheyWere) {
  plat::testdb::TestDatabase db;
  Migracao migracao(db.settings());
  {
    Connection c(db.settings());
    carimbar(c, "2.28");
    // Gives the migration a visible change to make: the column has to be missing after the failed
    // run and back after the good one.
    c.exec("ALTER TABLE tb_log DROP COLUMN json_requisicao");
  }
  try {
    migracao.rodar<FalhaNosDados>();
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro inserindo dados iniciais.\n", 0), 0u) << e.what();
  }
  // Opens a connection of its own at each call, so it sees only what was committed.
  auto temColuna = [&] {
    Connection c(db.settings());
    return c.exec("SELECT count(*) FROM information_schema.columns WHERE table_name = 'tb_log' "
                  "AND column_name = 'json_requisicao'")[0][0]
               .asInt() == 1;
  };
  EXPECT_FALSE(temColuna());
  {
    Connection c(db.settings());
    EXPECT_EQ(TManutencaoBanco::versaoBanco(c), "2.28");
  }
  // Files are outside the database transaction and no rollback removes them. A marker left by a
  // failed run would claim work that was undone.
  EXPECT_FALSE(std::filesystem::exists(migracao.pasta().path() / "RVAGTAFDE.QD"));

  // The next start migrates.
  migracao.rodar();
  EXPECT_TRUE(temColuna());
  EXPECT_TRUE(std::filesystem::exists(migracao.pasta().path() / "RVAGTAFDE.QD"));
  EXPECT_TRUE(std::filesystem::exists(migracao.pasta().path() / "ajAgFgts.QD"));
  Connection c(db.settings());
  EXPECT_EQ(TManutencaoBanco::versaoBanco(c), "2.29");
}

// The stamp is current, so there is nothing to migrate, and still the run has to stop: the
// definition files are checked regardless of pending work.
TEST(TManutencaoBancoDb, AMissingDefinitionFileStopsTheStartEvenWhenNothingIsToBeDone) {
  plat::testdb::TestDatabase db;
  Migracao migracao(db.settings());
  // Deletes from this test's own copy of the definitions, so the other tests keep theirs.
  std::filesystem::remove(migracao.pasta().path() / "pkFieldsDefs");
  try {
    migracao.rodar();
    FAIL();
  } catch (const plat::Exception& e) {
    const std::string texto = e.what();
    // The message has to name the missing file, so that whoever reads it knows which one, and then
    // give the general advice on a new line.
    EXPECT_NE(texto.find("pkFieldsDefs"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nNão foi possível converter a base de dados. Por favor, reinstale o sistema."),
              std::string::npos)
        << texto;
  }
}
