// The DF-e synchronisation task against a loopback HTTP service of the
// test: the request as sent, the answers as messages and statuses, and a
// service that is not there.
#include "server/tasks/fiscal/TTarefaDownloadDocumentoDfe.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/http/HttpServer.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/tasks/fiscal/tests/EmpresasEfqwTeste.h"
#include "server/tasks/fiscal/tests/PastaSistemasDb.h"

namespace {

class DfeDb : public PastaSistemasDb {
 protected:
  DfeDb() {
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (31, 'DFe') RETURNING 1");
    tarefa.setId(7);
    tarefa.setTipoTarefa(10031);
    tarefa.setDescricao("Download DF-e");
    tarefa.getSistema().setSigla("EFQW");
    tarefa.setBase("GRUPO");
    // The three codes cover the paths of the task: 12 has a dash to remove and gives state 42, 13
    // is plain and gives 35, and 14 has no code, so no request can be made for it.
    const std::pair<int, const char*> empresas[] = {{12, "4-205407"}, {13, "3550308"}, {14, ""}};
    gravarEmpresasEfqw(grupo(), 3, [&](QWDataSource& ds, int i) {
      const auto [codigo, ibge] = empresas[i];
      ds.SV("Codigo", codigo);
      ds.SV("Nome", "EMPRESA " + std::to_string(codigo));
      // Company 13 gets "0" + "13" + "345678000195" = "013345678000195", the value the second
      // request is checked for.
      ds.SV("CNPJ", codigo == 12 ? "12345678000195" : "0" + std::to_string(codigo) + "345678000195");
      ds.SV("CodigoIBGE", std::string(ibge));
    });
  }
  // Stopping here ends the service before the members its handler uses are destroyed.
  ~DfeDb() override { servico.stop(); }

  // The service answers by company: 12 synchronised, 13 refused.
  void iniciarServico() {
    plat::http::ServerSettings s;
    s.address = "127.0.0.1";
    s.threads = 2;
    servico.start(s);
    // The port is asked for after start(), since none was chosen in the settings.
    tarefa.setConfiguracaoDfe({"127.0.0.1", servico.port()});
  }
  int executar(std::vector<std::string> empresas) {
    // The companies are set before the run is registered, and the run number is returned for
    // reading the statuses.
    tarefa.getListaCodigosEmpresas() = std::move(empresas);
    const int run = vorn_test::registrarExecucao(tarefa, 31, "DFe");
    tarefa.Executar();
    return run;
  }
  // Hands out a copy made under the lock, because the handler adds requests on the server's
  // threads.
  std::vector<plat::http::Request> pedidos() {
    std::lock_guard trava(guarda);
    return recebidos;
  }

  std::mutex guarda;
  std::vector<plat::http::Request> recebidos;
  // Declared after the mutex and the list, so it is destroyed before them; its handler captures
  // this and uses both.
  plat::http::Server servico{[this](const plat::http::Request& r, plat::http::Response& resposta) {
    {
      std::lock_guard trava(guarda);
      recebidos.push_back(r);
    }
    // The comma is part of the search text, so a longer code such as 130 would not be taken for
    // 13.
    const bool recusada = r.body.find("\"codigo_empresa\":13,") != std::string::npos;
    resposta.status = recusada ? 500 : 200;
    resposta.body = recusada ? "Falha na distribui\u00e7\u00e3o" : "Sincroniza\u00e7\u00e3o conclu\u00edda";
  }};
  TTarefaDownloadDocumentoDfe tarefa;
};

std::string pasta(int codigo) { return "Diret\u00f3rio: Q:\\SIS\\EFQW\\GRUPO\\" + std::to_string(codigo) + "\n"; }

}  // namespace

TEST(DownloadDfe, CorpoECodigoDoEstado) {
  // The state arrives as the text "42" but stands in the body as a number, without quotes, while
  // the CNPJ stays a string.
  EXPECT_EQ(TTarefaDownloadDocumentoDfe::corpoSincronizacao(7, 12, "12345678000195", "42"),
            "{\"id_tarefa\":7,\"codigo_empresa\":12,\"interessado\":\"12345678000195\",\"cuf_autor\":42,"
            "\"tipo_documento\":\"NFE\",\"ambiente\":\"PRODUCAO\"}");
  EXPECT_NE(
      TTarefaDownloadDocumentoDfe::corpoSincronizacao(1, 2, "0\"1\\", "35").find("\"interessado\":\"0\\\"1\\\\\""),
      std::string::npos);
  struct Caso {
    const char* ibge;
    const char* uf;
  };
  // Dashes are dropped first and the first two characters then taken: "-35-1" becomes 351 and
  // gives 35. Too few digits, as in "4", or a letter in front gives an empty result, not a guess.
  for (const Caso& c : {Caso{"4205407", "42"}, Caso{"4-205407", "42"}, Caso{"-35-1", "35"}, Caso{"", ""}, Caso{"4", ""},
                        Caso{"A205407", ""}})
    EXPECT_EQ(TTarefaDownloadDocumentoDfe::codigoUfDoMunicipio(c.ibge), c.uf) << c.ibge;
}

TEST_F(DfeDb, RespostasViramMensagensDaEmpresa) {
  iniciarServico();
  const int run = executar({"12", "13", "14"});
  // Company 14 ends with 10004 although its message says the IBGE code is missing; the refused
  // company 13 ends with 10005.
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"12/10004", "13/10005", "14/10004"}));
  const std::vector<plat::http::Request> p = pedidos();
  // Three companies but two requests: nothing is sent for 14. The assertion also guards the
  // indexing below.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].method, "POST");
  EXPECT_EQ(p[0].target, "/api/v1/dfe/sync");
  EXPECT_EQ(p[0].body, "{\"id_tarefa\":7,\"codigo_empresa\":12,\"interessado\":\"12345678000195\",\"cuf_autor\":42,"
                       "\"tipo_documento\":\"NFE\",\"ambiente\":\"PRODUCAO\"}");
  for (const char* cabecalho : {"Content-Type", "Accept"}) {
    std::string valor;
    for (const auto& [nome, v] : p[0].headers)
      if (nome == cabecalho) valor = v;
    EXPECT_EQ(valor, "application/json") << cabecalho;
  }
  // State 35 comes from the first two digits of 3550308.
  EXPECT_NE(p[1].body.find("\"interessado\":\"013345678000195\",\"cuf_autor\":35,"), std::string::npos) << p[1].body;
  EXPECT_EQ(mensagens(),
            (std::vector<std::string>{// A success message carries no folder line (the message service's rule).
                                      "Download DF-e|Sincroniza\u00e7\u00e3o conclu\u00edda",
                                      "Download DF-e|" + pasta(13) + "Falha na distribui\u00e7\u00e3o",
                                      "Download DF-e|" + pasta(14) +
                                          "C\u00f3digo IBGE do munic\u00edpio n\u00e3o informado no cadastro da "
                                          "empresa."}));
  // Neither the refusal nor the missing code may leave a log row of type 10999.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE tipo_log = 10999"), 0);
}

TEST_F(DfeDb, SemServicoCadaEmpresaTemSuaMensagem) {
  // Starting and stopping the service yields a port of this machine on which the test no longer
  // listens.
  iniciarServico();
  // Read before stop(), so the test does not depend on what port() gives afterwards.
  const int porta = servico.port();
  servico.stop();
  tarefa.setConfiguracaoDfe({"127.0.0.1", porta});
  // The first failed call must not end the list: company 13 is tried too and gets its own message.
  const int run = executar({"12", "13"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"12/10005", "13/10005"}));
  const std::vector<std::string> m = mensagens();
  ASSERT_EQ(m.size(), 2u);
  // rfind with position 0 tests for a prefix. The rest is the connection error's own text, which
  // the test leaves open.
  EXPECT_EQ(m[0].rfind("Download DF-e|" + pasta(12) + "Erro ao chamar servico DF-e: ", 0), 0u) << m[0];
  EXPECT_EQ(m[1].rfind("Download DF-e|" + pasta(13) + "Erro ao chamar servico DF-e: ", 0), 0u) << m[1];
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE tipo_log = 10999"), 0);
}
