// What the synchronisation task reads of a GEQW client's history tables, and
// the two messages it posts, through a real message service.
#include "server/sync/SuporteTarefaSincronizacao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/model/TTarefa.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"

namespace {

// Each test: its own folder as the company (secondary) folder.
class HistoricoClienteGE : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so pastas_ already exists when the folder global
  // changes. The path carries its closing slash.
  void SetUp() override { VARIAVEISGLOBAIS::DiretorioSecundario = dir_.pathWithSlash(); }

  struct Entrada {
    int link;
    const char* data;  // ddmmyyyy; empty leaves the date 0
    const char* texto;
  };
  // Appends the entries in the order given, which the tie between equal dates relies on. A null
  // campoTexto leaves the text field unwritten, for tables where just the dates matter.
  void gravar(QWTable& tabela, const std::vector<Entrada>& entradas, const char* campoTexto) {
    QWDataSource ds;
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsSecundario);
    ds.SetValidarCampos(false);
    ds.Open(false, false);
    for (const auto& e : entradas) {
      ds.Insert();
      ds.SV("CodigoLink", e.link);
      // Looks at the first character, so data must be a real string, never null. "" skips the
      // assignment.
      if (*e.data) ds.SV("Data", std::string(e.data));
      if (campoTexto) ds.SV(campoTexto, std::string(e.texto));
      ds.Post();
    }
    ds.Close();
  }

  // Declared first so that it is destroyed last: the folder outlasts the module whose tables were
  // written in it.
  vorn_test::TempDir dir_;
  VARIAVEISGLOBAIS::ContextoPastas pastas_;
  TDMSincronizacaoCadastroEmpresas m_;
};

class MensagensSincronizacaoDb : public BancoTeste {
 protected:
  MensagensSincronizacaoDb() { TContextoTarefa::atual().limpar(); }
  TDMMensagens servico_;
};

}  // namespace

// Client 12 has 1 February 2020, 5 March 2021 twice and an undated entry, so the tie on 20210305
// decides and "primeira" wins over "segunda". Client 13's 2030 entry is later still but belongs to
// another link. Among the rejected identifiers, "12x" and the quoted one begin with 12 and would
// give "primeira" if their leading digits were enough.
TEST_F(HistoricoClienteGE, TheNewestRegistryEntryGivesSealAndProtocol) {
  gravar(m_.TBAltOrgRegGEQW,
         {{12, "01022020", "velha"},
          {12, "05032021", "primeira"},
          {13, "01012030", "outro cliente"},
          {12, "05032021", "segunda"},
          {12, "", "sem data"}},
         "Chancela");
  // Equal newest dates: the first of them in the table's order.
  EXPECT_EQ(getChancelaOrgaoRegistroGE(m_, "12"), "primeira");
  EXPECT_EQ(getChancelaOrgaoRegistroGE(m_, "13"), "outro cliente");
  EXPECT_EQ(getProtocoloOrgaoRegistroGE(m_, "12"), "");  // the newest entry has no protocol
  // Identifiers that are no link number select nothing, not link 0.
  for (const char* id : {"14", "x", "12x", "", "70000", "-1", "12' OU CodigoLink <> '0"})
    EXPECT_EQ(getChancelaOrgaoRegistroGE(m_, id), "") << id;
}

TEST_F(HistoricoClienteGE, EntriesWithoutADateNeverAnswer) {
  // Both rows do match link 0 and carry a protocol, so the empty answer comes from the missing
  // dates and not from a failed search.
  gravar(m_.TBAltOrgRegGEQW, {{0, "", "a"}, {0, "", "b"}}, "Protocolo");
  EXPECT_EQ(getProtocoloOrgaoRegistroGE(m_, "0"), "");
  EXPECT_EQ(getChancelaOrgaoRegistroGE(m_, "0"), "");
}

TEST_F(HistoricoClienteGE, TheGreatestNameAndAddressDates) {
  // Has to come before the first gravar, which creates the table.
  EXPECT_EQ(getDataAlteracaoNomeGE(m_, "5"), 0u);  // no ALTCSNOM at all
  gravar(m_.TBAltrContrSocNome, {{5, "10102010", ""}, {5, "03042019", ""}, {6, "01012025", ""}, {5, "01012001", ""}},
         nullptr);
  gravar(m_.TBEnderecosCtrSoc, {{6, "02022022", ""}, {5, "", ""}}, nullptr);
  // Dates come back as yyyymmdd numbers: 03042019 becomes 20190403. It is neither the first nor
  // the last entry of client 5, so position cannot give the answer, and client 6's 2025 date must
  // not count.
  EXPECT_EQ(getDataAlteracaoNomeGE(m_, "5"), 20190403u);
  EXPECT_EQ(getDataAlteracaoNomeGE(m_, "7"), 0u);
  EXPECT_EQ(getDataAlteracaoEnderecoGE(m_, "6"), 20220202u);
  // Client 5 has an address row, but undated, and gets the same 0 as a client with no row. Its
  // name date does not stand in, since names and addresses are read from separate tables.
  EXPECT_EQ(getDataAlteracaoEnderecoGE(m_, "5"), 0u);
}

TEST_F(MensagensSincronizacaoDb, BothMessagesNameTheTaskTheSystemAndTheCompany) {
  TTarefa tarefa;
  tarefa.setId(7);
  tarefa.setDescricao("Teste");
  inserirMsgErroSincronizacao(tarefa, "DPQW", "Empresa X", "11.222.333/0001-81");
  inserirMsgArquivoNaoEncontrado(tarefa, "C:\\QWSFTW\\DPQW\\G\\EMPRESAS.QD", "EFQW", "Empresa Y", "1");
  // Ordered by id, so m[0] is the error message and m[1] the missing file.
  const auto m = sql("SELECT * FROM tb_mensagens ORDER BY id_mensagem");
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m[0]["titulo"].asString(), "Tarefa: 7 - Teste");
  EXPECT_EQ(m[0]["mensagem"].asString(), "Ocorreu um erro durante o processo de Sincronização do DPQW.");
  EXPECT_EQ(m[0]["tipo_mensagem"].asInt(), 10002);
  EXPECT_EQ(m[0]["id_operacao"].asInt(), 10007);
  EXPECT_EQ(m[0]["id_sistema_origem"].asInt(), 10007);   // VORN
  EXPECT_EQ(m[0]["id_sistema_destino"].asInt(), 10002);  // DPQW
  EXPECT_EQ(m[0]["nome_empresa"].asString(), "Empresa X");
  EXPECT_EQ(m[0]["cpf_cnpj"].asString(), "11.222.333/0001-81");
  EXPECT_EQ(m[0]["data"].asString(), plat::formatDateTime("yyyy-mm-dd", plat::today()));
  EXPECT_EQ(m[1]["mensagem"].asString(), "Arquivo não encontrado: C:\\QWSFTW\\DPQW\\G\\EMPRESAS.QD");
  EXPECT_EQ(m[1]["id_sistema_destino"].asInt(), 10003);  // EFQW
  // The error message also leaves one log row; the pattern leaves out the text of the missing file
  // message.
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_log WHERE mensagem LIKE 'Ocorreu um erro%'"), 1);
}

// The task may post a message before the server's message service exists
// (or after it is gone): the message waits and reaches the database with the
// service's next write.
class MensagensSincronizacaoSemServicoDb : public BancoTeste {
 protected:
  MensagensSincronizacaoSemServicoDb() { TContextoTarefa::atual().limpar(); }
};

TEST_F(MensagensSincronizacaoSemServicoDb, AMessageWithNoServiceWaitsForIt) {
  TTarefa tarefa;
  tarefa.setId(7);
  tarefa.setDescricao("Teste");
  // The capture surrounds just this call because the text is compared whole: other output on
  // stderr would fail the test.
  testing::internal::CaptureStderr();
  inserirMsgErroSincronizacao(tarefa, "DPQW", "Empresa X", "11.222.333/0001-81");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[erro] Tarefa: 7 - Teste: Ocorreu um erro durante o processo de Sincronização do DPQW.\n");
  // Nothing has reached the table yet, so the row found below can come only from the waiting
  // message.
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_mensagens"), 0);
  TDMMensagens servico;
  // This write brings the waiting message along. The notice itself adds no row to tb_mensagens,
  // hence the size of 1 below.
  servico.inserirLogAviso("serviço no ar");
  const auto m = sql("SELECT * FROM tb_mensagens ORDER BY id_mensagem");
  ASSERT_EQ(m.size(), 1);
  // Title, target system and company were kept while the message waited.
  EXPECT_EQ(m[0]["titulo"].asString(), "Tarefa: 7 - Teste");
  EXPECT_EQ(m[0]["id_sistema_destino"].asInt(), 10002);
  EXPECT_EQ(m[0]["nome_empresa"].asString(), "Empresa X");
  // The log row waited too and is written once; the notice's own text does not match the pattern.
  EXPECT_EQ(inteiro("SELECT count(*)::int FROM tb_log WHERE mensagem LIKE 'Ocorreu um erro%'"), 1);
}
