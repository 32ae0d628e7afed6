/*
 * Exercises the definition files that describe the database structure, and the migration that
 * brings a database into line with them. Definitions are written from a live database, loaded
 * back, and used to create a new structure or correct an existing one; the outcome is compared as
 * a catalogue text with a database built from the reference script. The tests also cover the
 * mapping of type codes to column types, repeated rows that block a unique index, and failures
 * that must leave the database as it was. Databases made from template0 start without tables, the
 * others with the program's structure and first rows.
 */
#include "server/persistence/TEstruturaBanco.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/db/Connection.h"
#include "platform/db/Pool.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/xml/Xml.h"
#include "server/persistence/ScriptsBanco.h"
#include "server/persistence/TCatalogoBanco.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TManutencaoBanco.h"
#include "server/persistence/TTabelaDefinicao.h"
#include "server/persistence/tests/ApoioEstrutura.h"

using plat::db::Connection;

namespace {

// Compared in full where the exception arrives unchanged, and searched for inside the text where
// the creation of a new database fails.
constexpr const char* kMensagemTipo = "TIPO DE DADO NÃO CADASTRADO, IMPOSSÍVEL PROSSEGUIR.";

// A database holding only the reference structure.
void criarReferencia(Connection& c) { c.execScript(scriptEstrutura()); }

// Definitions written from a database into a folder, loaded back.
TEstruturaBanco definicoesDe(Connection& c, const std::filesystem::path& pasta) {
  // Writing and then loading makes the returned structure pass through the files, so whatever they
  // fail to carry is missing from it.
  TEstruturaBanco::gerarDefinicoes(c, pasta, "vorn");
  TEstruturaBanco e;
  e.carregarDefinicoes(pasta);
  return e;
}

}  // namespace

TEST(TEstruturaBanco, TheTypeMap) {
  // In these cases attribute 2 allows nulls, so NOT NULL and the default both disappear. Attribute
  // 32 asks for a sequence: codes 3 and 4 become SERIAL, while 5 stays BIGINT. Thus code 3 with 32
  // | 2 gives plain SERIAL. The texts are compared exactly, including the space after NOT NULL
  // when no default follows.
  struct Caso {
    int codigo, atributos, tamanho;
    bool comPadrao;
    const char* tipo;
  } casos[] = {
      {1, 2, 0, false, "BOOLEAN"},
      {1, 0, 0, true, "BOOLEAN NOT NULL DEFAULT FALSE"},
      {3, 2, 0, false, "SMALLINT"},
      {3, 32 | 2, 0, false, "SERIAL"},
      {4, 0, 0, false, "INTEGER NOT NULL "},
      {4, 0, 0, true, "INTEGER NOT NULL DEFAULT 0"},
      {4, 32, 0, false, "SERIAL NOT NULL "},
      {4, 32, 0, true, "SERIAL NOT NULL "},  // the sequence fills the rows
      {5, 32, 0, false, "BIGINT NOT NULL "},
      {17, 0, 0, true, "TIME NOT NULL DEFAULT '00:00:00'"},
      {18, 0, 0, true, "DATE NOT NULL DEFAULT '1899-12-30'"},
      {19, 0, 0, true, "TIMESTAMP NOT NULL DEFAULT '1899-12-30 00:00:00'"},
      {19, 2, 0, true, "TIMESTAMP"},
      {23, 2, 20, false, "VARCHAR(20)"},
      {24, 0, 200, true, "VARCHAR(200) NOT NULL DEFAULT 0"},
      {26, 2, 0, false, "BYTEA"},
      {27, 2, 0, false, "TEXT"},
      {28, 0, 0, false, "TEXT NOT NULL "},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TEstruturaBanco::getTipoCampo(c.codigo, c.atributos, c.tamanho, c.comPadrao), c.tipo) << c.codigo;
  }
  // Codes around and between the mapped ones must throw whether or not the column allows nulls.
  for (int codigo : {0, 2, 11, 15, 16, 39}) {
    for (int atributos : {0, 2}) {
      try {
        TEstruturaBanco::getTipoCampo(codigo, atributos, 0, false);
        // Reached only if the call returned; without it a code that is wrongly accepted would pass
        // unnoticed.
        ADD_FAILURE() << codigo;
      } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), kMensagemTipo);
      }
    }
  }
}

TEST(TTabelaDefinicao, ADataPacketReadsBackAsWritten) {
  vorn_test::TempDir pasta("pasta");
  auto t = TCatalogoBanco::vazia(TCatalogoBanco::Listagem::ColunasIndice);
  // Values go in by position, in the column order of the index listing. The quotes, & and < need
  // escaping in XML, and nullopt must come back as null, not as an empty text.
  t.adicionar({"1", "vorn", "public", "tb_a", "ix_a", "coluna \"x\" & <y>", "1", "A", std::nullopt});
  t.adicionar({"2", "vorn", "public", "tb_a", "ix_a", "ção", "2", "D", "(x > 0)"});
  t.salvar(pasta.path() / "indexFieldsDefs");
  const auto lida = TTabelaDefinicao::carregar(pasta.path() / "indexFieldsDefs");
  ASSERT_EQ(lida.tamanho(), 2u);
  EXPECT_EQ(lida.texto(0, "COLUMN_NAME"), "coluna \"x\" & <y>");
  EXPECT_TRUE(lida.nulo(0, "FILTER"));
  EXPECT_EQ(lida.texto(1, "COLUMN_NAME"), "ção");
  EXPECT_EQ(lida.inteiro(1, "COLUMN_POSITION"), 2);
  EXPECT_EQ(lida.texto(1, "FILTER"), "(x > 0)");
  // Covers what the single checks above leave out: writing the loaded table again must give the
  // same text.
  EXPECT_EQ(lida.paraXml(), t.paraXml());

  // Damaged files say what is wrong.
  struct Caso {
    const char* texto;
    const char* mensagem;
  } casos[] = {
      {"<DATAPACKET><METADATA><FIELDS/></METADATA>", "XML inválido"},
      {"<OUTRO/>", "não é um pacote de dados de definição"},
      {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"RECNO\" fieldtype=\"i4\"/></FIELDS></METADATA>"
       "<ROWDATA><ROW RECNO=\"x\"/></ROWDATA></DATAPACKET>",
       "não é um número inteiro"},
  };
  // Each case overwrites the same file and gets one step further: broken XML, then sound XML with
  // another root, then a proper packet whose i4 column holds x.
  for (const auto& caso : casos) {
    apoio::gravarArquivo(pasta.path() / "tableDefs", caso.texto);
    try {
      TTabelaDefinicao::carregar(pasta.path() / "tableDefs");
      ADD_FAILURE() << caso.texto;
    } catch (const plat::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(caso.mensagem), std::string::npos) << e.what();
    }
  }
}

// The files beside the program are the reference structure as the writer
// writes it. VORN_REGRAVAR_DEFINICOES=1 rewrites them after a change of
// sql/estrutura.sql.
TEST(TEstruturaBancoDb, TheShippedFilesMatchTheReferenceSchema) {
  // template0 has no tables, so the definitions come from the reference script alone.
  plat::testdb::TestDatabase db("template0");
  Connection c(db.settings());
  criarReferencia(c);
  vorn_test::TempDir pasta("pasta");
  TEstruturaBanco::gerarDefinicoes(c, pasta.path(), "vorn");
  // Only the presence of the variable counts, so setting it to 0 also rewrites the files.
  const bool regravar = std::getenv("VORN_REGRAVAR_DEFINICOES") != nullptr;
  for (const char* nome : TEstruturaBanco::kArquivos) {
    const auto novo = vorn_test::readText(pasta.path() / nome);
    // Checked before the rewrite branch, so malformed text is reported in a rewriting run too.
    EXPECT_NO_THROW(plat::xml::Document::parse(novo)) << nome;
    if (regravar) {
      // Writes into the repository itself and skips the comparison, so a rewriting run cannot
      // report a difference. Run the test again without the variable to compare.
      apoio::gravarArquivo(apoio::pastaDefinicoesDoRepositorio() / nome, novo);
      continue;
    }
    EXPECT_EQ(vorn_test::readText(apoio::pastaDefinicoesDoRepositorio() / nome), novo)
        << nome << " differs from sql/estrutura.sql: rerun this test with VORN_REGRAVAR_DEFINICOES=1";
  }
}

namespace {

// The driver on a test's database with the shipped definitions (or others).
void migrar(const plat::db::ConnectionSettings& s, const std::filesystem::path& pasta) {
  auto banco = apoio::bancoDe(s);
  TManutencaoBanco m(banco);
  // Sets the folder the definitions are read from; it has to be known before converterBanco
  // starts.
  m.setDiretorioExecutavel(pasta);
  m.converterBanco();
}

// Built in a database of its own, so the expected text does not depend on anything the calling
// test did.
std::string catalogoDaReferencia() {
  plat::testdb::TestDatabase db("template0");
  Connection c(db.settings());
  criarReferencia(c);
  return apoio::catalogo(c);
}

// A copy of the shipped definitions with more columns in fieldsDefs.
void definicoesComColunas(const std::filesystem::path& pasta,
                          const std::vector<std::tuple<std::string, std::string, int, int, int>>& colunas) {
  apoio::copiarDefinicoes(pasta);
  auto campos = TTabelaDefinicao::carregar(pasta / "fieldsDefs");
  for (const auto& [tabela, coluna, tipo, atributos, tamanho] : colunas) {
    // Values go in by position. The first continues the row numbering: after n existing rows the
    // new one gets n + 1. The type code, attributes and size end up in the same form as in the
    // shipped rows.
    campos.adicionar({std::to_string(campos.tamanho() + 1), "vorn", "public", tabela, coluna, "99",
                      std::to_string(tipo), "x", std::to_string(atributos), "0", "0", std::to_string(tamanho)});
  }
  campos.salvar(pasta / "fieldsDefs");
}

}  // namespace

TEST(TEstruturaBancoDb, WrittenFromAMigratedDatabaseTheyRebuildAnIdenticalStructure) {
  plat::testdb::TestDatabase migrado;
  vorn_test::TempDir programa("pasta");
  apoio::copiarDefinicoes(programa.path());
  {
    Connection c(migrado.settings());
    // Tests that migrate an existing database first set its version back to 2.28, the state the
    // migration starts from.
    c.exec("UPDATE tb_versao_db SET versao = '2.28'");
  }
  migrar(migrado.settings(), programa.path());

  vorn_test::TempDir escritas("pasta");
  Connection c(migrado.settings());
  // The connection is opened after the migration, so the files describe the migrated structure.
  const auto definicoes = definicoesDe(c, escritas.path());
  for (const char* nome : TEstruturaBanco::kArquivos) {
    EXPECT_NO_THROW(plat::xml::Document::load((escritas.path() / nome).string())) << nome;
    // A migrated database must give the shipped files byte for byte, so row order and numbering
    // count as well as content.
    EXPECT_EQ(vorn_test::readText(escritas.path() / nome),
              vorn_test::readText(apoio::pastaDefinicoesDoRepositorio() / nome))
        << nome;
  }

  plat::testdb::TestDatabase novo("template0");
  Connection n(novo.settings());
  {
    // The structure is created in one transaction, and committed before the catalogue is read.
    plat::db::Transaction t(n);
    definicoes.criarEstrutura(n);
    t.commit();
  }
  // Three structures are compared: the migrated one, the one rebuilt from its files, and the one
  // from the reference script.
  const auto esperado = apoio::catalogo(c), criado = apoio::catalogo(n), referencia = catalogoDaReferencia();
  EXPECT_TRUE(criado == esperado) << apoio::diferencas(esperado, criado);
  EXPECT_TRUE(referencia == esperado) << apoio::diferencas(esperado, referencia);
  // Equal catalogues could all lack the same thing. This makes sure the text really lists indexes
  // with their type.
  EXPECT_NE(esperado.find("uq_tb_mensagens_usuarios INDEX_TYPE=1"), std::string::npos);
}

TEST(TEstruturaBancoDb, AMigrationBringsADriftedDatabaseBackToTheDefinitions) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir programa("pasta");
  apoio::copiarDefinicoes(programa.path());
  {
    Connection c(db.settings());
    // This row shows later that the table was altered in place and not dropped and created again.
    c.exec("INSERT INTO tb_log (mensagem, data_hora) VALUES ('fica', now())");
    // The order matters. codigo_velho must exist and be UNIQUE before fk_velha can refer to it,
    // and a constraint or index must be dropped before another takes its name. The foreign key on
    // an unwanted column also forces the migration to remove the key before the column.
    for (const char* sql :
         {"ALTER TABLE tb_log DROP COLUMN id_tarefa_execucao",  // a column missing (the last: it comes back there)
          "ALTER TABLE tb_grupos ADD COLUMN codigo_velho INTEGER UNIQUE",  // a column too many
          "ALTER TABLE tb_usuarios ADD COLUMN grupo_velho INTEGER",
          "ALTER TABLE tb_usuarios ADD CONSTRAINT fk_velha FOREIGN KEY (grupo_velho) "
          "REFERENCES tb_grupos (codigo_velho)",  // a key on it
          "CREATE TABLE tb_velha (id INTEGER PRIMARY KEY, id_grupo INTEGER REFERENCES tb_grupos (id_grupo))",
          "DROP TABLE tb_lgpd_usuarios",                     // a table missing
          "DROP INDEX ix_tb_log_data_hora",                  // an index missing
          "CREATE INDEX ix_extra ON tb_mensagens (titulo)",  // one too many
          "DROP INDEX ix_tb_mensagens_data",                 // one on other columns
          "CREATE INDEX ix_tb_mensagens_data ON tb_mensagens (hora)",
          "ALTER TABLE tb_tarefas_agendamentos DROP CONSTRAINT fk_tb_tarefas_agendamentos_tarefa",
          "ALTER TABLE tb_cod_empresas DROP CONSTRAINT fk_tb_cod_empresas_tarefa",  // a reference elsewhere
          "ALTER TABLE tb_cod_empresas ADD CONSTRAINT fk_tb_cod_empresas_tarefa FOREIGN KEY (cod_empresa) "
          "REFERENCES tb_tarefas (id_tarefa)",
          "ALTER TABLE tb_controle_versao DROP CONSTRAINT pk_tb_controle_versao",  // a key missing
          "ALTER TABLE tb_tipo_log DROP CONSTRAINT pk_tb_tipo_log",                // a key of another name
          "ALTER TABLE tb_tipo_log ADD CONSTRAINT pk_velha PRIMARY KEY (tipo_log)",
          "ALTER TABLE tb_usuarios DROP CONSTRAINT uq_tb_usuarios_usuario",  // a unique rule missing
          "UPDATE tb_versao_db SET versao = '2.28'"}) {
      c.exec(sql);
    }
  }
  migrar(db.settings(), programa.path());
  Connection c(db.settings());
  const auto referencia = catalogoDaReferencia(), migrado = apoio::catalogo(c);
  // One comparison covers all the changes above; on a mismatch, diferencas prints what differs.
  EXPECT_TRUE(migrado == referencia) << apoio::diferencas(referencia, migrado);
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_log WHERE mensagem = 'fica'")[0][0].asInt(), 1);
  // The two groups the database started with must survive the removal of codigo_velho.
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_grupos")[0][0].asInt(), 2);
}

TEST(TEstruturaBancoDb, UniqueIndexesOverRepeatedRows) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir programa("pasta");
  apoio::copiarDefinicoes(programa.path());
  {
    Connection c(db.settings());
    // The two unique rules have to go first, or the repeated rows below would be refused.
    c.exec("ALTER TABLE tb_mensagens_usuarios DROP CONSTRAINT uq_tb_mensagens_usuarios");
    c.exec("ALTER TABLE tb_usuarios DROP CONSTRAINT uq_tb_usuarios_usuario");
    // A database of the version before the delivery marks.
    c.exec("DROP INDEX ix_tb_mensagens_usuarios_mensagem");
    c.exec("DROP TABLE tb_mensagens_entregas");
    const int m = c.exec("INSERT INTO tb_mensagens (titulo) VALUES ('t') RETURNING id_mensagem")[0][0].asInt();
    // Users 10001 and 10002 get the same message, 10001 twice with different marks. The migration
    // must merge the two rows of 10001 into one.
    c.exec("INSERT INTO tb_mensagens_usuarios VALUES (10001, $1, true, false, false, false)", {m});
    c.exec("INSERT INTO tb_mensagens_usuarios VALUES (10001, $1, false, false, true, NULL)", {m});
    c.exec("INSERT INTO tb_mensagens_usuarios VALUES (10002, $1, false, true, false, false)", {m});
    // Two users with one login. Unlike the deliveries, these rows must not be merged, so the
    // unique index cannot be built.
    for (int i = 0; i < 2; ++i) {
      c.exec("INSERT INTO tb_usuarios (nome, usuario, id_grupo, id_configuracao) VALUES ('x', 'dup', 10002, 10001)");
    }
    c.exec("UPDATE tb_versao_db SET versao = '2.28'");
  }
  std::vector<std::string> registro;
  // The sink holds a reference to registro, so it is replaced by an empty one before that vector
  // goes out of scope.
  plat::ui::setLogSink([&registro](plat::ui::LogLevel, const std::string& texto) { registro.push_back(texto); });
  // Defined before the message service is built and removed only after the inner block has
  // destroyed it.
  plat::db::define("pg_qw", db.settings());
  {
    TDMMensagens servico;  // the server's log gets the line too
    migrar(db.settings(), programa.path());
  }
  plat::db::undefine("pg_qw");
  plat::ui::setLogSink({});

  Connection c(db.settings());
  const auto entregas =
      c.exec("SELECT id_usuario, visualizada, resumida, notificada, excluida FROM tb_mensagens_usuarios ORDER BY 1");
  // Three rows became two: one for each user.
  ASSERT_EQ(entregas.size(), 2);
  EXPECT_EQ(entregas[0]["id_usuario"].asInt(), 10001);
  // The merged row keeps a mark set in either of its sources: visualizada comes from the first and
  // notificada from the second. resumida was false in both, and excluida, false in one and NULL in
  // the other, reads as false.
  EXPECT_TRUE(entregas[0]["visualizada"].asBool());
  EXPECT_FALSE(entregas[0]["resumida"].asBool());
  EXPECT_TRUE(entregas[0]["notificada"].asBool());
  EXPECT_FALSE(entregas[0]["excluida"].asBool());
  EXPECT_TRUE(entregas[1]["resumida"].asBool());

  TCatalogoBanco cat(c, "");
  // The unique key is back, beside the index by message (through which a
  // deleted message's deliveries are found).
  const auto indicesMensagens = cat.indices("tb_mensagens_usuarios");
  ASSERT_EQ(indicesMensagens.tamanho(), 2u);
  const auto unico = indicesMensagens.filtrar("INDEX_NAME", "uq_tb_mensagens_usuarios");
  ASSERT_EQ(unico.size(), 1u);
  // INDEX_TYPE is 1 for a unique index and 0 for a plain one. The deliveries no longer repeat, so
  // their key is unique again.
  EXPECT_EQ(indicesMensagens.inteiro(unico[0], "INDEX_TYPE"), 1);
  EXPECT_EQ(indicesMensagens.filtrar("INDEX_NAME", "ix_tb_mensagens_usuarios_mensagem").size(), 1u);
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_mensagens_entregas")[0][0].asInt(), 0);
  const auto indicesUsuarios = cat.indices("tb_usuarios");
  const auto linha = indicesUsuarios.filtrar("INDEX_NAME", "uq_tb_usuarios_usuario");
  ASSERT_EQ(linha.size(), 1u);
  // The repeated login remains, so the index exists under its defined name but as a plain one.
  EXPECT_EQ(indicesUsuarios.inteiro(linha[0], "INDEX_TYPE"), 0);
  // Only the index that could not be made unique is reported; merging the deliveries adds no line.
  ASSERT_EQ(registro.size(), 1u);
  EXPECT_NE(registro[0].find("uq_tb_usuarios_usuario"), std::string::npos) << registro[0];
  // Both users are still there: the migration reports repeated logins and deletes none.
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_usuarios WHERE usuario = 'dup'")[0][0].asInt(), 2);
  // The same line must stand once in the database log, word for word.
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_log WHERE tipo_log = 10002 AND mensagem = $1", {registro[0]})[0][0].asInt(),
            1);

  // Once the repeated login is gone, the next migration leaves the plain
  // index alone: it has the defined columns.
  c.exec("DELETE FROM tb_usuarios WHERE usuario = 'dup' AND id_usuario = (SELECT max(id_usuario) FROM tb_usuarios)");
  c.exec("UPDATE tb_versao_db SET versao = '2.28'");
  migrar(db.settings(), programa.path());
  // linha[0] is a row position from the earlier listing, so this relies on the table's indexes
  // still being listed in the same order.
  EXPECT_EQ(cat.indices("tb_usuarios").inteiro(linha[0], "INDEX_TYPE"), 0);
}

TEST(TEstruturaBancoDb, NotNullColumnsAddedToATableWithRowsGetTheirDefaults) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir programa("pasta");
  // Each entry gives table, column, type code, attributes and size. Attribute 1 lacks the 2 that
  // allows nulls, so those columns are NOT NULL. 33 is 32 + 1, a NOT NULL sequence, and 3 is 2 +
  // 1, which allows nulls.
  definicoesComColunas(programa.path(), {{"tb_grupos", "c_logico", 1, 1, 0},
                                         {"tb_grupos", "c_inteiro", 4, 1, 0},
                                         {"tb_grupos", "c_texto", 24, 1, 10},
                                         {"tb_grupos", "c_data", 18, 1, 0},
                                         {"tb_grupos", "c_hora", 17, 1, 0},
                                         {"tb_grupos", "c_momento", 19, 1, 0},
                                         {"tb_grupos", "c_serie", 4, 33, 0},
                                         {"tb_grupos", "c_livre", 18, 3, 0}});
  {
    Connection c(db.settings());
    c.exec("UPDATE tb_versao_db SET versao = '2.28'");
  }
  migrar(db.settings(), programa.path());
  Connection c(db.settings());
  const auto r =
      c.exec("SELECT c_logico, c_inteiro, c_texto, c_data::text, c_hora::text, c_momento::text, c_serie, c_livre "
             "FROM tb_grupos ORDER BY id_grupo");
  // The groups already present are the point here: adding a NOT NULL column to a table with rows
  // fails unless they get a value.
  ASSERT_EQ(r.size(), 2);
  EXPECT_FALSE(r[0]["c_logico"].asBool());
  // Checked apart from the value, so that a null read as false cannot pass.
  EXPECT_FALSE(r[0]["c_logico"].isNull());
  EXPECT_EQ(r[0]["c_inteiro"].asInt(), 0);
  // The default is the number 0, which a text column stores as the text 0.
  EXPECT_EQ(r[0]["c_texto"].asString(), "0");
  EXPECT_EQ(r[0]["c_data"].asString(), "1899-12-30");
  EXPECT_EQ(r[0]["c_hora"].asString(), "00:00:00");
  EXPECT_EQ(r[0]["c_momento"].asString(), "1899-12-30 00:00:00");
  // The sequence numbers the two rows 1 and 2. The sum 1 + 2 = 3 holds whichever row was filled
  // first.
  EXPECT_EQ(r[0]["c_serie"].asInt() + r[1]["c_serie"].asInt(), 3);
  EXPECT_TRUE(r[0]["c_livre"].isNull());
}

TEST(TEstruturaBancoDb, ATypeOutsideTheMapStopsCreationAndMigration) {
  vorn_test::TempDir programa("pasta");
  // Code 15 is one of those the type map refuses.
  definicoesComColunas(programa.path(), {{"tb_log", "valor", 15, 3, 0}});

  // A new database.
  const std::string nome = plat::testdb::uniqueDatabaseName("tipo");
  // The name is only reserved here; the database does not exist until the migration tries to
  // create it.
  auto settings = plat::testdb::clusterSettings();
  settings.database = nome;
  try {
    migrar(settings, programa.path());
    ADD_FAILURE();
  } catch (const plat::Exception& e) {
    // Searches instead of comparing, so the message may stand inside a longer text.
    EXPECT_NE(std::string(e.what()).find(kMensagemTipo), std::string::npos) << e.what();
  }
  {
    Connection admin(plat::testdb::clusterSettings());
    // The failed creation must not leave a half-built database behind. This is asked over a
    // connection to the cluster's own database, since the new one should be gone.
    EXPECT_TRUE(admin.exec("SELECT 1 FROM pg_database WHERE datname = $1", {nome}).empty());
  }

  // An existing one.
  plat::testdb::TestDatabase db;
  {
    Connection c(db.settings());
    c.exec("UPDATE tb_versao_db SET versao = '2.28'");
  }
  try {
    migrar(db.settings(), programa.path());
    ADD_FAILURE();
  } catch (const plat::Exception& e) {
    // For an existing database the message arrives with nothing added.
    EXPECT_STREQ(e.what(), kMensagemTipo);
  }
  Connection c(db.settings());
  // The version must still be the old one, so a later start does not take the failed migration for
  // a finished one.
  EXPECT_EQ(TManutencaoBanco::versaoBanco(c), "2.28");
}

TEST(TEstruturaBancoDb, WritingFromADatabaseWithoutTablesLeavesTheChildFilesAlone) {
  plat::testdb::TestDatabase db("template0");
  vorn_test::TempDir pasta("pasta");
  // This text is not a valid definition file; finding it unchanged afterwards proves that
  // fieldsDefs was not rewritten.
  apoio::gravarArquivo(pasta.path() / "fieldsDefs", "antigo");
  auto banco = apoio::bancoDe(db.settings());
  TManutencaoBanco m(banco);
  m.setDiretorioExecutavel(pasta.path());
  EXPECT_EQ(m.gerarDefinicoes(), "Definições salvas em " + pasta.path().string() + "/");
  // The table list is written even when it has no rows, and must load as an empty table.
  EXPECT_TRUE(TTabelaDefinicao::carregar(pasta.path() / "tableDefs").vazia());
  EXPECT_EQ(vorn_test::readText(pasta.path() / "fieldsDefs"), "antigo");
  // Child files that were absent are not created either.
  EXPECT_FALSE(std::filesystem::exists(pasta.path() / "pkDefs"));
}

// The removal pass ignores a failure while it drops the keys of a column it
// removes; that relies on the transaction going on after a failed statement
// rolled back to a savepoint.
TEST(TEstruturaBancoDb, ATransactionGoesOnAfterRollingBackToASavepoint) {
  plat::testdb::TestDatabase db;
  Connection c(db.settings());
  {
    plat::db::Transaction t(c);
    c.exec("INSERT INTO tb_grupos (descricao) VALUES ('antes')");
    c.exec("SAVEPOINT preparar_exclusao_coluna");
    // In PostgreSQL a failed statement makes the server refuse everything else in the transaction
    // until a rollback, here one to the savepoint.
    EXPECT_THROW(c.exec("ALTER TABLE tb_usuarios DROP CONSTRAINT nao_existe"), plat::Exception);
    c.exec("ROLLBACK TO SAVEPOINT preparar_exclusao_coluna");
    c.exec("INSERT INTO tb_grupos (descricao) VALUES ('depois')");
    t.commit();
  }
  // One row was inserted before the savepoint and one after the rollback to it. A count of 2 shows
  // that neither was lost.
  EXPECT_EQ(c.exec("SELECT count(*) FROM tb_grupos WHERE descricao IN ('antes', 'depois')")[0][0].asInt(), 2);
}
