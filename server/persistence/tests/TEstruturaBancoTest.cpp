#include "server/persistence/TEstruturaBanco.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/xml/Xml.h"
#include "server/persistence/ScriptsBanco.h"
#include "server/persistence/TCatalogoBanco.h"
#include "server/persistence/TTabelaDefinicao.h"
#include "server/persistence/tests/ApoioEstrutura.h"

using plat::db::Connection;

namespace {

constexpr const char* kMensagemTipo = "TIPO DE DADO NÃO CADASTRADO, IMPOSSÍVEL PROSSEGUIR.";

// A database holding only the reference structure.
void criarReferencia(Connection& c) { c.execScript(scriptEstrutura()); }

// Definitions written from a database into a folder, loaded back.
TEstruturaBanco definicoesDe(Connection& c, const std::filesystem::path& pasta) {
  TEstruturaBanco::gerarDefinicoes(c, pasta, "vorn");
  TEstruturaBanco e;
  e.carregarDefinicoes(pasta);
  return e;
}

}  // namespace

TEST(TEstruturaBanco, TheTypeMap) {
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
  for (int codigo : {0, 2, 11, 15, 16, 39}) {
    for (int atributos : {0, 2}) {
      try {
        TEstruturaBanco::getTipoCampo(codigo, atributos, 0, false);
        ADD_FAILURE() << codigo;
      } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), kMensagemTipo);
      }
    }
  }
}

TEST(TTabelaDefinicao, ADataPacketReadsBackAsWritten) {
  apoio::PastaTemporaria pasta;
  auto t = TCatalogoBanco::vazia(TCatalogoBanco::Listagem::ColunasIndice);
  t.adicionar({"1", "vorn", "public", "tb_a", "ix_a", "coluna \"x\" & <y>", "1", "A", std::nullopt});
  t.adicionar({"2", "vorn", "public", "tb_a", "ix_a", "ção", "2", "D", "(x > 0)"});
  t.salvar(pasta / "indexFieldsDefs");
  const auto lida = TTabelaDefinicao::carregar(pasta / "indexFieldsDefs");
  ASSERT_EQ(lida.tamanho(), 2u);
  EXPECT_EQ(lida.texto(0, "COLUMN_NAME"), "coluna \"x\" & <y>");
  EXPECT_TRUE(lida.nulo(0, "FILTER"));
  EXPECT_EQ(lida.texto(1, "COLUMN_NAME"), "ção");
  EXPECT_EQ(lida.inteiro(1, "COLUMN_POSITION"), 2);
  EXPECT_EQ(lida.texto(1, "FILTER"), "(x > 0)");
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
  for (const auto& caso : casos) {
    apoio::gravarArquivo(pasta / "tableDefs", caso.texto);
    try {
      TTabelaDefinicao::carregar(pasta / "tableDefs");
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
  plat::testdb::TestDatabase db("template0");
  Connection c(db.settings());
  criarReferencia(c);
  apoio::PastaTemporaria pasta;
  TEstruturaBanco::gerarDefinicoes(c, pasta.caminho(), "vorn");
  const bool regravar = std::getenv("VORN_REGRAVAR_DEFINICOES") != nullptr;
  for (const char* nome : TEstruturaBanco::kArquivos) {
    const auto novo = apoio::lerArquivo(pasta / nome);
    EXPECT_NO_THROW(plat::xml::Document::parse(novo)) << nome;
    if (regravar) {
      apoio::gravarArquivo(apoio::pastaDefinicoesDoRepositorio() / nome, novo);
      continue;
    }
    EXPECT_EQ(apoio::lerArquivo(apoio::pastaDefinicoesDoRepositorio() / nome), novo)
        << nome << " differs from sql/estrutura.sql: rerun this test with VORN_REGRAVAR_DEFINICOES=1";
  }
}
