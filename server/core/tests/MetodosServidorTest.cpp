/*
 * Calls the server's methods over HTTP and checks both the answer and what the call left in the
 * database or the version file. A test opens one or more ClienteSessao on porta_, logs in with
 * entrar where a method asks for a user, and compares the status, the raw body or the unpacked
 * result. A login belongs to its session, so several clients in one test stand for several users.
 * Refusals come as an "error" body with status 500 or as an "erro" inside the result, and the
 * tests fix which one a method gives. The last test drives the same path from many threads.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/Pool.h"
#include "platform/testing/Files.h"
#include "server/core/tests/ServidorRestTeste.h"
#include "server/model/TMensagem.h"

using namespace rest_teste;

namespace {

// Adds direct looks at the version file and at tb_grupos, so a test can tell a call that was
// refused from one that answered a refusal and stored the data all the same.
class MetodosServidorDb : public ServidorRest {
 protected:
  std::string arquivoVersao() { return (pasta_ / "VORN" / "CLIENTE" / "VERSAOVNCLI.QD").string(); }
  std::string bytesVersao() { return vorn_test::readText(arquivoVersao()); }
  static std::string grupo(const std::string& descricao) {
    return Json{{"id", 0}, {"descricao", descricao}, {"permissoes", Json::array()}}.dump();
  }
  int gruposChamados(const std::string& descricao) {
    return inteiro("SELECT count(*) FROM tb_grupos WHERE descricao = $1", {descricao});
  }
};

}  // namespace

TEST_F(MetodosServidorDb, HandShakeAnswersWithASessionBeforeAnyLogin) {
  ClienteSessao c(porta_);
  const auto r = c.get("TLogMetodos/handShake");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.header("Pragma").find("dssession="), std::string::npos);
  EXPECT_EQ(r.body, R"({"result":[{"resultado":"OK"}]})");
}

TEST_F(MetodosServidorDb, CodeListsAreExact) {
  ClienteSessao c(porta_);
  ASSERT_TRUE(c.entrar("comum", "outra"));
  auto r = c.get("TTarefaMetodos/getTipoPeriodicidade");
  EXPECT_EQ(r.body,
            R"({"result":[{"Diariamente":1,"Semanalmente":2,"Mensalmente":3,"Anualmente":4,"Continuamente":5}]})");
  r = c.get("TTarefaMetodos/getTipoDiaSemana");
  EXPECT_EQ(r.body, R"({"result":[{"Segunda-feira":1,"Ter\u00e7a-feira":2,"Quarta-feira":3,"Quinta-feira":4,)"
                    R"("Sexta-feira":5,"S\u00e1bado":6,"Domingo":7}]})");
}

TEST_F(MetodosServidorDb, LoginAnswersTheUserWithoutItsPassword) {
  ClienteSessao c(porta_);
  auto r = c.get("TCadastroMetodos/autenticaUsuario/admin2/errada");
  // A wrong password is answered with a null result, not with an "error" body.
  EXPECT_EQ(r.body, R"({"result":[null]})");
  // The answer the client expects, but no session to take for a login.
  EXPECT_EQ(r.header("Pragma"), "");
  r = c.get("TCadastroMetodos/autenticaUsuario/admin2/s3nha");
  const auto u = ClienteSessao::resultado(r);
  EXPECT_EQ(u["id"], idAdmin_);
  EXPECT_EQ(u["senha"], "");
  // The list is open to this client because the login just above succeeded in the same session.
  for (const auto& usuario : ClienteSessao::resultado(c.get("TCadastroMetodos/getUsuarios"))) {
    EXPECT_EQ(usuario["senha"], "");
  }
}

TEST_F(MetodosServidorDb, InsertingAGroupNeedsTheAdministratorsLoginInTheSameSession) {
  ClienteSessao anonimo(porta_);
  auto r = anonimo.post("TCadastroMetodos", "inserirGrupo", grupo("Fiscal"));
  // Without a login the call ends in status 500 and "error"; the logged-in user below, who lacks
  // the right, gets a result holding "erro" instead.
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Sess\u00e3o n\u00e3o autenticada."})");

  ClienteSessao comum(porta_);
  ASSERT_TRUE(comum.entrar("comum", "outra"));
  r = comum.post("TCadastroMetodos", "inserirGrupo", grupo("Fiscal"));
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"erro", "Usuário sem permissão para esta operação."}}));
  EXPECT_EQ(gruposChamados("Fiscal"), 0);

  // Another session's login does not carry over.
  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  // anonimo calls again while the administrator is logged in elsewhere, and must still be refused.
  r = anonimo.post("TCadastroMetodos", "inserirGrupo", grupo("Fiscal"));
  EXPECT_EQ(r.status, 500);

  r = admin.post("TCadastroMetodos", "inserirGrupo", grupo("Fiscal"));
  ASSERT_EQ(r.status, 200) << r.body;
  const int id = ClienteSessao::resultado(r)["resultado"];
  // The number answered is the key of the stored row: the count is 1 only if id and description
  // belong to the same group.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_grupos WHERE id_grupo = $1 AND descricao = 'Fiscal'", {id}), 1);
  // The argument may also come wrapped in a "_parameters" array, which must store the group just
  // as the bare object above does.
  r = admin.post("TCadastroMetodos", "inserirGrupo", R"({"_parameters":[)" + grupo("Contábil") + "]}");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(ClienteSessao::resultado(r)["resultado"].is_number());
  EXPECT_EQ(gruposChamados("Contábil"), 1);

  // A refusal of the data access reaches the client as "erro".
  r = admin.post("TCadastroMetodos", "deletarGrupo", R"({"id":10001,"descricao":"","permissoes":[]})");
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"erro", "Não é possível excluir Grupo padrão do sistema."}}));
}

TEST_F(MetodosServidorDb, ATextWithANulCharacterNeitherLogsInNorIsStoredCut) {
  const std::string recusa = "Texto com caractere nulo (U+0000) não pode ser enviado ao banco de dados.";
  // The login by path and by JSON body: the database must not see "admin2".
  const std::vector<std::pair<std::string, std::string>> logins = {
      {"GET", "/datasnap/rest/TCadastroMetodos/autenticaUsuario/admin2%00zzz/s3nha"},
      {"POST", "/datasnap/rest/TCadastroMetodos/%22autenticaUsuario%22"},
  };
  // The POST path carries the method name in quotes (%22). Without them a POST would call the name
  // with "update" in front, as in the bad calls of the next test, and the NUL would not be what
  // stops it.
  for (const auto& [metodo, caminho] : logins) {
    ClienteSessao c(porta_);
    const auto r = c.chamar(metodo, caminho, metodo == "POST" ? R"({"_parameters":["admin2\u0000zzz","s3nha"]})" : "");
    EXPECT_EQ(r.status, 500) << caminho;
    EXPECT_EQ(Json::parse(r.body), (Json{{"error", recusa}})) << caminho;
    // The refused login must leave the session without a user, so a method that needs one still
    // says so.
    EXPECT_EQ(c.get("TCadastroMetodos/getUsuarios").body, R"({"error":"Sess\u00e3o n\u00e3o autenticada."})");
  }

  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  // The length 3 is needed: built from the literal alone, the string would end at the NUL and a
  // plain, valid "G" would be sent.
  const auto r = admin.post("TCadastroMetodos", "inserirGrupo", grupo(std::string("G\0x", 3)));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"erro", recusa}}));
  // Cut at the NUL, the description would be "G", so that is the name to look for.
  EXPECT_EQ(gruposChamados("G"), 0);
}

TEST_F(MetodosServidorDb, ABadCallIsAnErrorAnswerAndTheServerGoesOn) {
  ClienteSessao c(porta_);
  ASSERT_TRUE(c.entrar("admin2", "s3nha"));
  const std::vector<std::pair<std::string, std::string>> ruins = {
      {"POST", "/datasnap/rest/TCadastroMetodos/inserirGrupo"},  // calls "updateinserirGrupo"
      {"GET", "/datasnap/rest/TCadastroMetodos/naoExiste"},
      {"GET", "/datasnap/rest/TNaoExiste/handShake"},
      {"GET", "/datasnap/rest/TCadastroMetodos/getGrupoPorId/abc"},
  };
  for (const auto& [metodo, caminho] : ruins) {
    // The body for the POST is a valid group, so the call fails for its method name and not for
    // its content.
    const auto r = c.chamar(metodo, caminho, metodo == "POST" ? grupo("X") : "");
    EXPECT_EQ(r.status, 500) << caminho;
    // Json::parse throws on a body that is not JSON, so an answer in plain text would fail here
    // too.
    EXPECT_TRUE(Json::parse(r.body).contains("error")) << caminho << " " << r.body;
  }
  EXPECT_EQ(gruposChamados("X"), 0);
  // The session that made the four failed calls goes on being served.
  EXPECT_EQ(c.get("TLogMetodos/handShake").status, 200);

  ClienteSessao falsa(porta_);
  // An unknown session id gives 403 and "SessionExpired", apart from the 500 of a failed call, so
  // a client can tell the two.
  falsa.sessao = "nao-existe";
  const auto r = falsa.get("TLogMetodos/handShake");
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(Json::parse(r.body).contains("SessionExpired"));
}

TEST_F(MetodosServidorDb, AUserReadsOnlyItsOwnMessagesUnlessAdministrator) {
  ClienteSessao comum(porta_);
  ASSERT_TRUE(comum.entrar("comum", "outra"));
  EXPECT_EQ(comum.get("TMensagemMetodos/getMensagensPorUsuario/" + std::to_string(idComum_)).status, 200);
  EXPECT_TRUE(ClienteSessao::resultado(comum.get("TMensagemMetodos/getMensagensPorUsuario/" + std::to_string(idComum_)))
                  .contains("retorno"));
  // The same refusal has two shapes: getNotificacao puts it in the result as "erro", while
  // getMensagensPaginadas below ends in status 500.
  EXPECT_EQ(ClienteSessao::resultado(comum.get("TMensagemMetodos/getNotificacao/" + std::to_string(idAdmin_))),
            (Json{{"erro", "Usuário sem permissão para esta operação."}}));
  auto r = comum.get("TMensagemMetodos/getMensagensPaginadas/" + std::to_string(idAdmin_) + "/1/");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Usu\u00e1rio sem permiss\u00e3o para esta opera\u00e7\u00e3o."})");
  r = comum.get("TCadastroMetodos/getUsuarioPorId/" + std::to_string(idAdmin_));
  EXPECT_EQ(r.status, 500);

  // The full list comes oldest first.
  for (const char* titulo : {"primeira", "segunda"}) {
    // No user is set on the message, yet both messages turn up below in the list of the user whose
    // session sent them.
    TMensagem m;
    m.setTitulo(titulo);
    m.setTipo(10004);
    m.setData(plat::encodeDate(2026, 12, 16));
    m.getSistemaOrigem().setSigla("EFQW");
    m.getSistemaDestino().setSigla("EFQW");
    EXPECT_EQ(comum.post("TMensagemMetodos", "inserirMensagem", mjson::texto(*m.toJSON())).body,
              R"({"result":[true]})");
  }
  const auto lista = ClienteSessao::resultado(
      comum.get("TMensagemMetodos/getMensagensPorUsuario/" + std::to_string(idComum_)))["retorno"];
  // An ASSERT, because the lines below index both elements.
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0]["titulo"], "primeira");
  EXPECT_EQ(lista[1]["titulo"], "segunda");
  // An incomplete message is answered with false, not with an "error" body.
  EXPECT_EQ(comum.post("TMensagemMetodos", "inserirMensagem", R"({"titulo":"sem o resto"})").body,
            R"({"result":[false]})");

  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  r = admin.get("TCadastroMetodos/getUsuarioPorId/" + std::to_string(idComum_));
  EXPECT_EQ(ClienteSessao::resultado(r)["usuario"], "comum");
  EXPECT_EQ(ClienteSessao::resultado(r)["senha"], "");
}

// When the database refuses the server's login, a caller without a login
// learns that the call failed, never where the database is nor its role.
TEST_F(MetodosServidorDb, ARefusedDatabaseLoginIsNotDescribedToTheCaller) {
  // The settings are copied, changed and defined again under the same name, so the login call
  // below meets a database that refuses the server's password.
  auto recusada = plat::db::pool("pg_qw")->settings();
  recusada.password = "nao-e-esta";
  plat::db::define("pg_qw", recusada);
  ClienteSessao c(porta_);
  const auto r = c.get("TCadastroMetodos/autenticaUsuario/admin2/s3nha");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("\"error\""), std::string::npos) << r.body;
  for (const auto& detalhe : {recusada.host, recusada.port, recusada.user, recusada.database}) {
    // An empty detail has to be skipped: find of an empty text matches at position 0 and would
    // fail the test with nothing disclosed.
    if (!detalhe.empty()) {
      EXPECT_EQ(r.body.find(detalhe), std::string::npos) << detalhe << " in " << r.body;
    }
  }
}

TEST_F(MetodosServidorDb, ClientVersionIsCheckedAndTheHighestKept) {
  ClienteSessao c(porta_);
  auto r = c.get("TLicencaMetodos/validarVersaoCliente/2.81");
  EXPECT_EQ(ClienteSessao::resultado(r),
            (Json{{"resultado", false},
                  {"erro", "Versão incompatível do cliente VORN.\nÉ necessário atualizá-lo.\nVersão atual: 2.81.\n"
                           "Versão mínima: 2.82"}}));
  // The file holds the version times one hundred in four bytes, lowest first: 2.81 is 281 = 1 *
  // 256 + 25, hence 0x19 0x01. It holds this although the client was refused. The length 4 keeps
  // the zero bytes in the expected string.
  EXPECT_EQ(bytesVersao(), std::string("\x19\x01\x00\x00", 4));
  r = c.get("TLicencaMetodos/validarVersaoCliente/2.82");
  EXPECT_EQ(r.body, R"({"result":[{"resultado":true}]})");
  // The minimum itself is accepted, and the file moves up to 282 = 1 * 256 + 26, hence 0x1A 0x01.
  EXPECT_EQ(bytesVersao(), std::string("\x1A\x01\x00\x00", 4));
  r = c.get("TLicencaMetodos/validarVersaoCliente/2.80");
  EXPECT_EQ(ClienteSessao::resultado(r)["resultado"], false);
  // A client older than the highest seen leaves 282 in place.
  EXPECT_EQ(bytesVersao(), std::string("\x1A\x01\x00\x00", 4));
  r = c.get("TLicencaMetodos/validarVersaoCliente/dois");
  EXPECT_EQ(ClienteSessao::resultado(r)["resultado"], false);
  r = c.get("TLicencaMetodos/validarVersaoCliente/3.0.1");
  EXPECT_EQ(ClienteSessao::resultado(r)["resultado"], false);  // two points: not a version
  EXPECT_EQ(bytesVersao(), std::string("\x1A\x01\x00\x00", 4));
}

TEST_F(MetodosServidorDb, TasksAndSchedulesNeedTheGrantAndDrivesComeFromTheMapper) {
  ClienteSessao comum(porta_);
  ASSERT_TRUE(comum.entrar("comum", "outra"));
  auto r = comum.post("TTarefaMetodos", "inserirTarefa", R"({"tipoTarefa":10001})");
  // inserirTarefa reports the missing grant under "validacao", the two calls after it under
  // "erro".
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"validacao", "Usuário sem permissão para esta operação."}}));
  r = comum.post("TTarefaMetodos", "inserirAgendamento", R"({"descricao":"x"})");
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"erro", "Usuário sem permissão para esta operação."}}));
  r = comum.post("TTarefaMetodos", "alterarConfiguracaoTarefa", R"({"caminhoSistemas":"C:\\OUTRA\\"})");
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"erro", "Usuário sem permissão para esta operação."}}));
  r = comum.get("TTarefaMetodos/getUnidades/true");
  // Listing the drives needs no grant beyond the login.
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{"C:", "F:"}));

  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  r = admin.post("TTarefaMetodos", "alterarConfiguracaoTarefa", R"({"caminhoSistemas":"C:\\OUTRA\\"})");
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{{"resultado", true}}));
  r = admin.get("TTarefaMetodos/getConfiguracaoTarefa");
  EXPECT_EQ(ClienteSessao::resultado(r)["caminhoSistemas"], "C:\\OUTRA\\");
  r = admin.post("TTarefaMetodos", "inserirAgendamento", R"({"descricao":"x","tarefas":[]})");
  // The administrator has the grant, so what is refused here is the schedule itself, which has no
  // tasks.
  EXPECT_TRUE(ClienteSessao::resultado(r).contains("erro")) << r.body;
  r = admin.post("TTarefaMetodos", "getPastas", R"({"outra":"C:\\"})");
  EXPECT_EQ(r.status, 500);  // "caminho" is required
}

// Many clients at once, each inserting messages and reading every one back,
// over kept-alive connections. The office runs a minute of this; the suite
// keeps it to 20 s so it fits beside the other tests under the sanitizers;
// VORN_CARGA_SEGUNDOS=60 runs the full minute.
TEST_F(MetodosServidorDb, ThirtyTwoClientsInsertAndReadMessagesWithoutLoss) {
  constexpr int kClientes = 32;
  const char* segundos = std::getenv("VORN_CARGA_SEGUNDOS");
  // atoi gives 0 for a text that is not a number; the time is then over at once and each client
  // makes just its minimum of calls.
  const auto duracao = std::chrono::seconds(segundos ? std::atoi(segundos) : 20);
  std::atomic<int> inseridas{0}, lidas{0}, falhas{0};
  // Sized before the threads start. Each thread writes its own element and the values are read
  // after the joins, so no lock is needed.
  std::vector<long> conexoes(kClientes, 0);
  // The time runs from the moment every client has logged in (logins are
  // slow on purpose), and each client makes a few calls however slow the
  // machine is: the test is about losing nothing, not about speed.
  constexpr int kMinimoPorCliente = 3;
  std::latch todosEntraram(kClientes);
  std::chrono::steady_clock::time_point fim;
  std::once_flag marcarFim;
  std::vector<std::thread> threads;
  for (int t = 0; t < kClientes; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      ClienteSessao c(porta_);
      const bool entrou = c.entrar("admin2", "s3nha");
      // A client whose login failed must arrive as well, or the others would wait for ever; that
      // is why entrou is looked at only afterwards.
      todosEntraram.arrive_and_wait();
      // The first thread through sets the end for all. call_once holds the others until fim is
      // written, so they can read it without a lock.
      std::call_once(marcarFim, [&] { fim = std::chrono::steady_clock::now() + duracao; });
      if (!entrou) {
        ++falhas;
        return;
      }
      for (int n = 0; n < kMinimoPorCliente || std::chrono::steady_clock::now() < fim; ++n) {
        // The ending keeps one title from being part of another: "carga-1-1" would also be found
        // in "carga-1-10", while "carga-1-1-fim" is not.
        const std::string titulo = "carga-" + std::to_string(t) + "-" + std::to_string(n) + "-fim";
        auto r = c.post("TMensagemMetodos", "inserirMensagem", mensagem(titulo));
        if (r.status != 200 || r.body != R"({"result":[true]})") {
          ++falhas;
          // A failed insert counts once as a failure and is not read back, so lidas can still
          // equal inseridas; falhas is what reports it.
          continue;
        }
        ++inseridas;
        r = c.get("TMensagemMetodos/getMensagensPaginadas/" + std::to_string(idAdmin_) + "/1/" + titulo);
        const auto pagina = ClienteSessao::resultado(r);
        if (pagina.dump().find(titulo) != std::string::npos)
          ++lidas;
        else
          ++falhas;
      }
      conexoes[t] = c.http.connectionsOpened();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(falhas, 0);
  EXPECT_GE(inseridas, kClientes * kMinimoPorCliente);
  std::printf("%d messages inserted and read back by %d clients\n", inseridas.load(), kClientes);
  EXPECT_EQ(lidas, inseridas);
  // The table must agree with the answers: a "true" without a row, or a row without a "true",
  // would make the counts differ.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens WHERE titulo LIKE 'carga-%'"), inseridas.load());
  // One connection per client covers its login and all its calls, so a server that closed
  // connections between calls would fail here.
  for (int t = 0; t < kClientes; ++t) EXPECT_EQ(conexoes[t], 1) << "client " << t;
  // The pool never opened more connections than its limit (a warm pool does
  // not close and reopen them under load), and every one came back: at most
  // the pool's own remain, beside this query's.
  const auto banco = plat::db::pool("pg_qw");
  EXPECT_LE(banco->openedTotal(), banco->limits().maxOpen);
  EXPECT_LE(inteiro("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"),
            static_cast<int>(banco->limits().maxOpen) + 1);
}
