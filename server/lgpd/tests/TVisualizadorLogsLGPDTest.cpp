// The log viewer's logic against a database of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/lgpd/TVisualizadorLogsLGPD.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// Each TEST_F gets a fresh database, folder, viewer and message list. The handler stands in for
// the dialogs: it records the text and answers with the default button, so no test waits for a
// click.
class TVisualizadorLogsLGPDDb : public BancoTeste {
 protected:
  TVisualizadorLogsLGPDDb() {
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
  }
  // The handler captures this, so it has to be replaced before mensagens is destroyed; a later
  // message would otherwise write into a dead object.
  ~TVisualizadorLogsLGPDDb() override { plat::ui::setMessageHandler({}); }

  // DPQW group "G1" with user "ANA" (1): two FUNCI rows and one EMPRESAS row.
  void dados() {
    TPersisteLogsLGPD().inserirGrupo("G1", 10002);
    // The log rows refer to the group by its id, which is read back with the same name and system
    // number it was inserted under.
    const int g = TPersisteLogsLGPD().getIdGrupo("G1", 10002);
    TPersisteLogsLGPD().inserirUsuario(1, "Ana");
    TPersisteLogsLGPD().inserirUsuario(2, "Bia");
    // Operations 0, 3 and 4 give three different names in the grid. Bia gets no row at all, which
    // the tests use for the case of a user without logs.
    TPersisteLogsLGPD().inserirLog(10002, 1, g, "05/03/2021 09:05:07", 0, 12, "FUNCI", 44, "a");
    TPersisteLogsLGPD().inserirLog(10002, 1, g, "06/03/2021 09:05:07", 3, 12, "FUNCI", 45, "b");
    TPersisteLogsLGPD().inserirLog(10002, 1, g, "07/03/2021 09:05:07", 4, 12, "EMPRESAS", 1, "c");
  }

  vorn_test::TempDir pasta_;
  // Takes its path from pasta_, so it must stay declared after it: members are initialised in
  // declaration order.
  TVisualizadorLogsLGPD v_{pasta_.path()};
  std::vector<std::string> mensagens;
};

}  // namespace

TEST(TVisualizadorLogsLGPD, OperationNames) {
  // The index is the operation code. Both the gap at 3 and the value 5, past the last known code,
  // must give "Desconhecida".
  const char* nomes[] = {"Inclus\u00f5es", "Altera\u00e7\u00f5es", "Exclus\u00f5es", "Desconhecida",
                         "Outras",         "Desconhecida"};
  for (int op = 0; op <= 5; ++op) EXPECT_EQ(TVisualizadorLogsLGPD::nomeOperacao(op), nomes[op]);
}

TEST_F(TVisualizadorLogsLGPDDb, AtStartOnlyTheSystemsAndTheExportWork) {
  EXPECT_TRUE(v_.sistema.habilitada);
  EXPECT_FALSE(v_.grupo.habilitada);
  EXPECT_FALSE(v_.usuario.habilitada);
  EXPECT_FALSE(v_.arquivo.habilitada);
  EXPECT_FALSE(v_.consultarHabilitado);
  v_.exportar();
  // Row 0 of the grid holds the column titles from the start, so even an export without a query
  // writes them. The file uses one byte per accented letter and CRLF line ends.
  EXPECT_EQ(vorn_test::readText(pasta_.path() / "logLGPDatual.txt"),
            "Sistema:  | Grupo:  | Usu\xe1rio:  | Arquivo: \r\n"
            "Data Hora  |  Opera\xe7\xe3o  |  Op\xe7\xe3o  |  Empresa  |  Arquivo  |  Registro  |  Detalhes\r\n");
}

TEST_F(TVisualizadorLogsLGPDDb, ListsUnlockFromLeftToRight) {
  dados();
  v_.selecionarSistema("ATQW");
  // Comparing the whole vector also proves that just one message was shown. The list itself stays
  // disabled but holds a placeholder item.
  EXPECT_EQ(mensagens, (std::vector<std::string>{"Nenhum grupo localizado."}));
  EXPECT_FALSE(v_.grupo.habilitada);
  EXPECT_EQ(v_.grupo.itens, (std::vector<std::string>{"Nenhum Grupo localizado."}));
  v_.selecionarSistema("DPQW");
  EXPECT_TRUE(v_.grupo.habilitada);
  EXPECT_EQ(v_.grupo.itens, (std::vector<std::string>{"G1"}));
  v_.selecionarGrupo("G1");
  // "Ana" was stored from mixed case and is listed in capitals; BIA is listed although she has no
  // logs.
  EXPECT_EQ(v_.usuario.itens, (std::vector<std::string>{"ANA", "BIA"}));
  v_.selecionarUsuario("BIA");
  EXPECT_FALSE(v_.arquivo.habilitada);
  EXPECT_FALSE(v_.consultarHabilitado);
  EXPECT_EQ(v_.arquivo.itens, (std::vector<std::string>{"Nenhum Arquivo localizado."}));
  v_.selecionarUsuario("ANA");
  EXPECT_TRUE(v_.arquivo.habilitada);
  EXPECT_TRUE(v_.consultarHabilitado);
  // The two FUNCI rows give a single item.
  EXPECT_EQ(v_.arquivo.itens, (std::vector<std::string>{"EMPRESAS", "FUNCI"}));
  ASSERT_TRUE(v_.consultar());
  // With no Arquivo chosen the query takes all of ANA's rows: 1 title row + 3 logs = 4.
  EXPECT_EQ(v_.grade.size(), 4u);
  v_.selecionarArquivo("FUNCI");
  EXPECT_EQ(v_.grade.size(), 1u);  // every selection clears the grid
}

TEST_F(TVisualizadorLogsLGPDDb, QueryFillsTheGridAndExportsIt) {
  dados();
  v_.selecionarSistema("DPQW");
  v_.selecionarGrupo("G1");
  v_.selecionarUsuario("ANA");
  v_.selecionarArquivo("FUNCI");
  ASSERT_TRUE(v_.consultar());
  ASSERT_EQ(v_.grade.size(), 3u);
  EXPECT_EQ(v_.grade[1], (TVisualizadorLogsLGPD::Linha{"05/03/2021 09:05:07", "Inclus\u00f5es",
                                                       "Cadastro de Funcion\u00e1rios", "12", "FUNCI", "44", "a"}));
  EXPECT_EQ(v_.grade[2][1], "Desconhecida");
  v_.exportar();
  // The literal is split after \xf5 because a hex escape takes every hex digit that follows, and
  // the "e" of "es" would become part of it.
  EXPECT_EQ(vorn_test::readText(pasta_.path() / "logLGPDatual.txt"),
            "Sistema: DPQW | Grupo: G1 | Usu\xe1rio: ANA | Arquivo: FUNCI\r\n"
            "Data Hora  |  Opera\xe7\xe3o  |  Op\xe7\xe3o  |  Empresa  |  Arquivo  |  Registro  |  Detalhes\r\n"
            "05/03/2021 09:05:07  |  Inclus\xf5"
            "es  |  Cadastro de Funcion\xe1rios  |  12  |  FUNCI  |  44  |  a\r\n"
            "06/03/2021 09:05:07  |  Desconhecida  |  Cadastro de Funcion\xe1rios  |  12  |  FUNCI  |  45  |  b\r\n");
  // Row 2, column 2 is the second log's option name. The cell's text goes both to the details
  // file, with a line end, and to a message.
  v_.detalharCelula(2, 2);
  EXPECT_EQ(vorn_test::readText(pasta_.path() / "detalhes_log_lgpd.txt"), "Cadastro de Funcion\xe1rios\r\n");
  EXPECT_EQ(mensagens.back(), "Cadastro de Funcion\u00e1rios");
  v_.selecionarArquivo("EMPRESAS");
  ASSERT_TRUE(v_.consultar());
  EXPECT_EQ(v_.grade[1][1], "Outras");
}

// The choices are checked from left to right, so each selection made here moves the error on to
// the next list.
TEST_F(TVisualizadorLogsLGPDDb, QueriesThatFindNothingOrLackAList) {
  dados();
  EXPECT_FALSE(v_.consultar());
  EXPECT_EQ(mensagens.back(), "Sistema inv\u00e1lido");
  v_.selecionarSistema("DPQW");
  EXPECT_FALSE(v_.consultar());
  EXPECT_EQ(mensagens.back(), "Grupo inv\u00e1lido");
  v_.selecionarGrupo("G1");
  EXPECT_FALSE(v_.consultar());
  EXPECT_EQ(mensagens.back(), "Usu\u00e1rio inv\u00e1lido");
  v_.selecionarUsuario("BIA");
  // All three checks pass now, and the query itself finds nothing; only the title row is left in
  // the grid.
  EXPECT_FALSE(v_.consultar());
  EXPECT_EQ(mensagens.back(), "Nenhum Log localizado.");
  EXPECT_EQ(v_.grade.size(), 1u);
}
