// The gathering of synchronisation candidates over desktop company tables
// written through the module's own definitions, into a real database: the
// candidate lists per CNPJ and system, the company rows of CNPJs known to two
// systems, the rows kept and deleted, and a failure that leaves both tables
// as they were.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TQuery.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TPersisteSincronizacao.h"

namespace {

using Json = nlohmann::ordered_json;
using Linhas = std::vector<std::string>;

class ColetaDb : public BancoTeste {
 protected:
  void SetUp() override {
    plat::PathMapper mapa;
    mapa.mapDrive('C', tmp_.path());
    plat::PathMapper::setGlobal(mapa);
  }
  void TearDown() override { plat::PathMapper::setGlobal(plat::PathMapper{}); }

  std::string pasta(const std::string& sigla, const std::string& base) {
    return (tmp_.path() / "QWSFTW" / sigla / base).string() + "/";
  }
  // One record of a table in the thread's folders, through the definitions.
  static void gravar(QWTable& tabela, const std::vector<std::pair<std::string, QWVariant>>& campos) {
    QWDataSource ds;
    ds.SetTabela(&tabela);
    ds.SetValidarCampos(false);
    ds.Open(false, false);
    ds.Insert();
    for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
    ds.Post();
    ds.Close();
  }
  void empresa(const std::string& sigla, const std::string& base, int codigo, const std::string& cnpj) {
    static const std::map<std::string, std::string> campoCNPJ = {{"ATQW", "Cnpj"},
                                                                 {"DPQW", "InscricaoFederal"},
                                                                 {"EFQW", "CNPJ"},
                                                                 {"SCQW", "InscFed"},
                                                                 {"GEQW", "InscricaoFederal"}};
    const VARIAVEISGLOBAIS::ContextoPastas pastas;
    VARIAVEISGLOBAIS::DiretorioPrincipal = pasta(sigla, base);
    gravar(*modulo_.getTabelaEmpresas(TDMSincronizacaoCadastroEmpresas::getNumeroSistema(sigla)),
           {{"Codigo", codigo}, {campoCNPJ.at(sigla), cnpj}});
  }
  void clienteGE(const std::string& base, int empresaGE, int identificador, const std::string& cnpj) {
    const VARIAVEISGLOBAIS::ContextoPastas pastas;
    VARIAVEISGLOBAIS::DiretorioSecundario = pasta("GEQW", base) + std::to_string(empresaGE) + "/";
    gravar(modulo_.TBClientesGEQW, {{"Identificador", identificador}, {"InscFederal", cnpj}});
  }
  void selecionar(const std::vector<std::pair<std::string, std::string>>& bases) {
    Json j = Json::array();
    for (const auto& [sistema, base] : bases)
      j.push_back({{"sistema", sistema}, {"base", base}, {"sincronizar", "true"}});
    j.push_back({{"sistema", "DPQW"}, {"base", "desmarcada"}, {"sincronizar", "false"}});
    TPersisteSincronizacao().inserirBasesSincronizacao(j);
  }
  static void coletar() {
    TDMSincronizacaoCadastroEmpresas modulo;
    modulo.processarSincronizacao();
  }
  // "SISTEMA base:codigo ..." of a CNPJ, systems in the order written and
  // candidates in the order inserted.
  Linhas candidatos(const std::string& cnpj) {
    Linhas r;
    for (const auto& l : sql("SELECT sistema, base, codigoempresa FROM tb_sincronizacao_opecoes WHERE cnpj = $1 "
                             "ORDER BY ctid",
                             {cnpj})) {
      const std::string item = l[1].asString() + ":" + l[2].asString();
      if (r.empty() || r.back().rfind(l[0].asString(), 0) != 0)
        r.push_back(l[0].asString() + " " + item);
      else
        r.back() += " " + item;
    }
    return r;
  }
  Linhas empresas() {
    Linhas r;
    for (const auto& l : sql("SELECT * FROM tb_sincronizacao ORDER BY cnpj")) {
      std::string t =
          l["cnpj"].asString() + "|" + l["sincronizar"].asString() + "|" + l["sincronizacaoinicial"].asString();
      for (const char* s : {"efqw", "dpqw", "scqw", "atqw", "geqw"})
        t += "|" + l[std::string("base") + s].asString() + ":" + l[std::string("codigoempresa") + s].asString();
      r.push_back(t);
    }
    return r;
  }
  Linhas tudo() {
    Linhas r = empresas();
    for (const auto& l : sql("SELECT cnpj, sistema, base, codigoempresa FROM tb_sincronizacao_opecoes ORDER BY ctid"))
      r.push_back(l[0].asString() + " " + l[1].asString() + " " + l[2].asString() + ":" + l[3].asString());
    return r;
  }

  vorn_test::TempDir tmp_{"vorn_coleta"};
  TDMSincronizacaoCadastroEmpresas modulo_;
};

const std::string N = NENHUM_RESULTADO;
const std::string M = MAIS_DE_1_RESULTADO;

}  // namespace

TEST_F(ColetaDb, WithoutASelectedBaseBothTablesEndEmpty) {
  TPersisteSincronizacao p;
  p.gravarEmpresaSincronizacao(false, "1", "TRUE", 1, "A", 2, "B", 0, N, 0, N, 0, N);
  p.inserirOpcaoEmpresaSincronizacao("1", "EFQW", "A", 1);
  empresa("DPQW", "g1", 1, "11");  // on disk, but its base is not selected
  coletar();
  EXPECT_TRUE(tudo().empty());
}

TEST_F(ColetaDb, CandidatesAndCompaniesOfEveryCase) {
  // Only in DPQW, with an old company row that goes.
  empresa("DPQW", "g1", 1, "11");
  TPersisteSincronizacao().gravarEmpresaSincronizacao(false, "11", "TRUE", 1, "X", 1, "Y", 0, N, 0, N, 0, N);
  // Once in EFQW, once in SCQW.
  empresa("EFQW", "ef1", 7, "22");
  empresa("SCQW", "sc1", 8, "22");
  // Twice in DPQW (two bases, read in this order) and once in ATQW.
  empresa("DPQW", "g1", 2, "33");
  empresa("DPQW", "g2", 5, "33");
  empresa("ATQW", "at1", 9, "33");
  // An empty CNPJ takes no part.
  empresa("DPQW", "g2", 6, "");
  empresa("EFQW", "ef1", 8, "");
  // One CNPJ in the client tables of two GEQW companies, and in EFQW.
  empresa("GEQW", "ge1", 3, "99");
  empresa("GEQW", "ge1", 4, "99");
  clienteGE("ge1", 3, 1, "44");
  clienteGE("ge1", 4, 1, "44");
  empresa("EFQW", "ef1", 9, "44");
  // Beside the systems' folders, reachable only through "..".
  empresa("DPQW", "../fora", 1, "55");
  selecionar({{"EFQW", "ef1"},
              {"DPQW", "g1"},
              {"DPQW", "g2"},
              {"SCQW", "sc1"},
              {"ATQW", "at1"},
              {"GEQW", "ge1"},
              {"XXQW", "estranho"},
              {"DPQW", "..\\fora"}});

  coletar();
  // A base that is no plain folder name never reaches the disk.
  EXPECT_TRUE(candidatos("55").empty());

  const std::string nada = N + ":0";
  EXPECT_EQ(candidatos("11"),
            (Linhas{"EFQW " + nada, "DPQW " + nada + " g1:1", "SCQW " + nada, "ATQW " + nada, "GEQW " + nada}));
  EXPECT_EQ(candidatos("22"), (Linhas{"EFQW " + nada + " ef1:7", "DPQW " + nada, "SCQW " + nada + " sc1:8",
                                      "ATQW " + nada, "GEQW " + nada}));
  // The candidates of one system come in the reverse of their reading order.
  EXPECT_EQ(candidatos("33"), (Linhas{"EFQW " + nada, "DPQW " + nada + " g2:5 g1:2", "SCQW " + nada,
                                      "ATQW " + nada + " at1:9", "GEQW " + nada}));
  EXPECT_EQ(candidatos("44"), (Linhas{"EFQW " + nada + " ef1:9", "DPQW " + nada, "SCQW " + nada, "ATQW " + nada,
                                      "GEQW " + nada + " ge1:4 ge1:3"}));
  EXPECT_TRUE(candidatos("").empty());
  EXPECT_TRUE(candidatos("99").empty());  // a GEQW company's own record counts for nothing

  EXPECT_EQ(empresas(), (Linhas{"22|f|f|EF1:7|" + nada + "|SC1:8|" + nada + "|" + nada,
                                "33|f|f|" + nada + "|" + M + ":0|" + nada + "|AT1:9|" + nada,
                                "44|f|f|EF1:9|" + nada + "|" + nada + "|" + nada + "|" + M + ":0"}));
}

TEST_F(ColetaDb, AnExistingRowTakesTheNewChoicesAndKeepsItsFlagsUnlessOneIsUndecided) {
  empresa("EFQW", "ef1", 7, "22");
  empresa("SCQW", "sc1", 8, "22");
  empresa("DPQW", "g1", 2, "33");
  empresa("DPQW", "g2", 5, "33");
  empresa("ATQW", "at1", 9, "33");
  selecionar({{"EFQW", "ef1"}, {"SCQW", "sc1"}, {"DPQW", "g1"}, {"DPQW", "g2"}, {"ATQW", "at1"}});
  TPersisteSincronizacao p;
  p.gravarEmpresaSincronizacao(false, "22", "TRUE", 1, "VELHA", 0, N, 2, "OUTRA", 3, "ESCOLHA", 0, N);
  p.gravarEmpresaSincronizacao(false, "33", "TRUE", 0, N, 4, "G1", 0, N, 9, "AT1", 0, N);
  sql("UPDATE tb_sincronizacao SET sincronizacaoinicial = true");
  const std::string nada = N + ":0";

  coletar();

  EXPECT_EQ(empresas(), (Linhas{"22|t|t|EF1:7|" + nada + "|SC1:8|" + nada + "|" + nada,
                                "33|t|t|" + nada + "|G1:4|" + nada + "|AT1:9|" + nada}));
}

TEST_F(ColetaDb, AFailureWhileWritingLeavesBothTablesAsTheyWere) {
  empresa("EFQW", "ef1", 7, "22");
  empresa("SCQW", "sc1", 8, "22");
  selecionar({{"EFQW", "ef1"}, {"SCQW", "sc1"}});
  coletar();
  const Linhas antes = tudo();
  ASSERT_EQ(antes.size(), 8u);

  empresa("EFQW", "ef1", 1, "11");
  empresa("SCQW", "sc1", 2, "11");
  TQuery q;
  q.execSQL("CREATE SEQUENCE vorn_teste_falha");
  q.execSQL("CREATE FUNCTION vorn_teste_falhar() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('vorn_teste_falha') = 3 THEN RAISE EXCEPTION 'falha injetada'; END IF; RETURN NEW; END $$");
  q.execSQL("CREATE TRIGGER vorn_teste_falha BEFORE INSERT ON tb_sincronizacao_opecoes FOR EACH ROW EXECUTE FUNCTION "
            "vorn_teste_falhar()");
  try {
    coletar();
    FAIL() << "sem falha";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("falha injetada"), std::string::npos) << e.what();
  }
  EXPECT_EQ(tudo(), antes);
}
