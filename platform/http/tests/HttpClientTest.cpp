#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using namespace plat::http;
using plat::http::test::TlsServer;
using plat::http::test::TlsServerSettings;
using namespace plat::testcerts;

namespace {

// Each test gets a new instance, hence its own folder, authority and keys. dir is declared before
// confianca, whose value is computed from it.
class HttpClientNet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gerarAutoridade(dir.path() / "ac", ac));
    fs::create_directories(confianca);
    fs::copy_file(ac.certificado, confianca / "ac.crt");
    ASSERT_TRUE(gerarPem(dir.path() / "srv", "servidor", pedidoServidor("127.0.0.1", &ac), parServidor));
  }

  TlsServerSettings settings(const ParPem& par) const {
    TlsServerSettings s;
    s.certificate = par.certificado;
    s.key = par.chave;
    return s;
  }

  // With comConfianca false, trusted stays null and the client is left with the system store,
  // which does not know the test authority.
  ClientSettings cliente(bool comConfianca = true) const {
    ClientSettings s;
    s.tls12Only = true;
    if (comConfianca) s.trusted = std::make_shared<TrustedCertificates>(confianca);
    return s;
  }

  vorn_test::TempDir dir{"httpclient"};
  fs::path confianca = dir.path() / "confianca";
  Autoridade ac;
  ParPem parServidor;
};

TEST_F(HttpClientNet, PostsAndGetsOverTls12AndKeepsTheConnectionUntilDisconnect) {
  // The server keeps an idle connection longer than any slow moment between
  // the requests.
  auto paciente = settings(parServidor);
  paciente.keepAliveSeconds = 60;
  TlsServer server(paciente);
  server.answer("POST", "/recepcao", 202, "<ok/>", {{"Content-Type", "application/xml"}, {"X-Lote", "7"}});
  server.answer("GET", "/consulta/1", 500, "falhou");
  HttpClient client(cliente());

  auto post = client.perform({"POST", server.base() + "/recepcao", {{"SOAPAction", "\"acao\""}}, "corpo"});
  EXPECT_TRUE(post.answered) << post.error;
  EXPECT_EQ(post.status, 202);
  EXPECT_EQ(post.body, "<ok/>");
  // Response is borrowed for its header lookup, which ignores case: the server sent X-Lote and
  // x-lote finds it.
  Response r;
  r.headers = post.headers;
  EXPECT_EQ(r.header("x-lote"), "7");
  // Any status is an answer.
  auto get = client.perform({"GET", server.base() + "/consulta/1", {}, {}});
  EXPECT_TRUE(get.answered);
  EXPECT_EQ(get.status, 500);
  EXPECT_EQ(get.body, "falhou");
  client.disconnect();
  client.perform({"GET", server.base() + "/consulta/1", {}, {}});

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/recepcao");
  EXPECT_EQ(seen[0].body, "corpo");
  EXPECT_EQ(seen[0].header("SOAPAction"), "\"acao\"");
  EXPECT_EQ(seen[0].clientCertificates, 0);
  EXPECT_EQ(seen[1].method, "GET");
  // An equal client port means the GET reused the POST's connection; the third request, sent after
  // disconnect, comes from another port.
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
  EXPECT_NE(seen[1].remotePort, seen[2].remotePort);
}

TEST_F(HttpClientNet, RefusesServersItCannotVerifyWithoutThrowing) {
  Autoridade outra;
  ASSERT_TRUE(gerarAutoridade(dir.path() / "outra", outra));
  ParPem deOutra, outroNome, autoAssinado;
  ASSERT_TRUE(gerarPem(dir.path() / "srv", "outra", pedidoServidor("127.0.0.1", &outra), deOutra));
  ASSERT_TRUE(gerarPem(dir.path() / "srv", "nome", pedidoServidor("outro.exemplo", &ac), outroNome));
  ASSERT_TRUE(gerarPem(dir.path() / "srv", "auto", pedidoServidor("127.0.0.1", nullptr), autoAssinado));
  // Each row breaks one condition: issuer, host name or trust. The last uses the good server pair,
  // so only the absent trust folder can make it fail.
  struct Caso {
    const char* nome;
    const ParPem* par;
    bool confianca;
  } casos[] = {
      {"issued by another authority", &deOutra, true},
      {"issued for another host", &outroNome, true},
      {"self-signed and not trusted", &autoAssinado, true},
      {"the system store alone", &parServidor, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TlsServer server(settings(*caso.par));
    server.answer("GET", "/", 200, "nao deveria");
    HttpClient client(cliente(caso.confianca));
    auto reply = client.perform({"GET", server.base() + "/", {}, {}});
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.error.empty());
    EXPECT_TRUE(reply.body.empty());
    // Verification fails during the handshake, so the request itself, with whatever data it
    // carries, is never sent.
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(HttpClientNet, ATrustFolderReadsPemAndDerAndSkipsOtherFiles) {
  // Without the PEM file, only the DER copy made below can supply the trust that the request at
  // the end needs.
  fs::remove(confianca / "ac.crt");
  plat::SpawnOptions options;
  options.argv = {"openssl",  "x509", "-in",  ac.certificado.string(),
                  "-outform", "DER",  "-out", (confianca / "ac.cer").string()};
  auto child = plat::ChildProcess::spawn(options);
  // The conversion must be finished before the folder is read below.
  child.waitForever();
  std::ofstream(confianca / "leia-me.txt") << "nada";
  auto trusted = std::make_shared<TrustedCertificates>(confianca);
  EXPECT_EQ(trusted->size(), 1u);
  // A folder that does not exist yields an empty set instead of an exception.
  EXPECT_EQ(TrustedCertificates(dir.path() / "nao-existe").size(), 0u);

  TlsServer server(settings(parServidor));
  server.answer("GET", "/", 200, "ok");
  ClientSettings s = cliente(false);
  s.trusted = trusted;
  HttpClient client(s);
  auto reply = client.perform({"GET", server.base() + "/", {}, {}});
  EXPECT_TRUE(reply.answered) << reply.error;
}

TEST_F(HttpClientNet, Tls12OnlyFailsAgainstAServerOfferingOnlyTls13) {
  plat::http::test::Tls13OnlyServer server(parServidor.certificado, parServidor.chave);
  HttpClient limitado(cliente());
  auto reply = limitado.perform({"GET", server.base() + "/", {}, {}});
  EXPECT_FALSE(reply.answered);
  EXPECT_FALSE(reply.error.empty());
  // The same server answers a client that may use TLS 1.3: the failure is
  // the version, not the certificate.
  ClientSettings livre = cliente();
  livre.tls12Only = false;
  HttpClient client(livre);
  auto ok = client.perform({"GET", server.base() + "/", {}, {}});
  EXPECT_TRUE(ok.answered) << ok.error;
}

TEST_F(HttpClientNet, PresentsOnlyTheHoldersCertificateWhenTheServerRequiresOne) {
  Pedido pedido;
  pedido.commonName = "EMPRESA TESTE LTDA:11222333000181";
  pedido.cnpj = "11222333000181";
  // Valid from a day (86400 seconds) before now to a day after, so the certificate is current
  // while the test runs.
  pedido.inicio = std::time(nullptr) - 86400;
  pedido.fim = std::time(nullptr) + 86400;
  pedido.emissor = &ac;
  pedido.comCadeia = true;
  const fs::path p12 = dir.path() / "empresa.pfx";
  ASSERT_TRUE(gerarPkcs12(p12, pedido));
  std::ifstream in(p12, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  EXPECT_THROW(ClientCertificate::fromPkcs12(bytes, "errada"), plat::Exception);
  auto certificado = std::make_shared<ClientCertificate>(ClientCertificate::fromPkcs12(bytes, pedido.senha));

  TlsServerSettings s = settings(parServidor);
  s.clientAuthority = ac.certificado;
  s.requireClientCertificate = true;
  TlsServer server(s);
  server.answer("POST", "/lote", 200, "ok");
  HttpClient client(cliente());
  // The first attempt has no certificate and is turned away; the same client then receives one and
  // must present it on its next request. The server therefore lists only the second request.
  EXPECT_FALSE(client.perform({"POST", server.base() + "/lote", {}, "a"}).answered);
  client.setClientCertificate(certificado);
  auto reply = client.perform({"POST", server.base() + "/lote", {}, "b"});
  EXPECT_TRUE(reply.answered) << reply.error;
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].clientCertificates, 1);
  EXPECT_NE(seen[0].clientSubject.find("CN=EMPRESA TESTE LTDA:11222333000181"), std::string::npos)
      << seen[0].clientSubject;
}

TEST_F(HttpClientNet, FollowsOnlyVerifiedHttpsRedirectionsUpToTheLimit) {
  TlsServer server(settings(parServidor));
  // /r6 -> /r5 -> ... -> /r1 -> /fim: /rN is N redirections away from the end.
  server.answer("GET", "/fim", 200, "chegou");
  for (int n = 1; n <= 6; ++n) {
    // For n = 3, /r3 points to /r2; for n = 1, /r1 points to /fim.
    const std::string proximo = n == 1 ? "/fim" : "/r" + std::to_string(n - 1);
    server.answer("GET", "/r" + std::to_string(n), 302, "", {{"Location", server.base() + proximo}});
  }
  server.answer("GET", "/claro", 302, "", {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/fim"}});
  // With limit 0 the 302 itself is the answer. /r5 needs exactly 5 hops and arrives; /r6 would
  // need 6, so it stops unanswered yet keeps the last 302 as its status. /claro is within the
  // limit but leads to plain http.
  struct Caso {
    const char* caminho;
    int limite;
    bool answered;
    long status;
  } casos[] = {
      {"/r1", 0, true, 302},
      {"/r5", 5, true, 200},
      {"/r6", 5, false, 302},
      {"/claro", 5, false, 302},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caminho);
    ClientSettings s = cliente();
    s.maxRedirects = caso.limite;
    HttpClient client(s);
    auto reply = client.perform({"GET", server.base() + caso.caminho, {}, {}});
    EXPECT_EQ(reply.answered, caso.answered) << reply.error;
    EXPECT_EQ(reply.status, caso.status);
    if (caso.status == 200) {
      EXPECT_EQ(reply.body, "chegou");
      EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    }
  }
  // Each hop is verified: a redirection to a host the certificate does not
  // name fails like a first hop would.
  server.answer("GET", "/outro", 302, "",
                {{"Location", "https://localhost:" + std::to_string(server.port()) + "/fim"}});
  ClientSettings s = cliente();
  s.maxRedirects = 5;
  HttpClient client(s);
  // localhost leads to the same machine, but the certificate was issued for 127.0.0.1.
  EXPECT_FALSE(client.perform({"GET", server.base() + "/outro", {}, {}}).answered);
}

TEST_F(HttpClientNet, TellsTheStatusLineAndHowAConnectionEnded) {
  TlsServer server(settings(parServidor));
  server.answer("GET", "/ok", 200, "tudo");
  server.answerBroken("GET", "/cortada", TlsServer::Broken::cutShort, "metade");
  server.answerBroken("GET", "/parada", TlsServer::Broken::stall, "inicio");
  plat::http::test::SilentServer calado;
  HttpClient client(cliente());

  // A path with no prepared answer gets a 404, which still counts as an answer.
  auto ausente = client.perform({"GET", server.base() + "/nada", {}, {}});
  EXPECT_TRUE(ausente.answered);
  EXPECT_EQ(ausente.statusLine, "HTTP/1.1 404 Not Found");

  auto cortada = client.perform({"GET", server.base() + "/cortada", {}, {}});
  EXPECT_FALSE(cortada.answered);
  EXPECT_TRUE(cortada.cutShort);
  EXPECT_FALSE(cortada.closedWithoutAnswer);
  // What arrived before the cut is kept for the caller, although the transfer failed.
  EXPECT_EQ(cortada.body, "metade");

  // A silent peer fails after the idle limit, not as a cut connection. The
  // limit is short for this request alone: a slow moment of a loaded
  // machine must not fail the others.
  ClientSettings curto = cliente();
  curto.idleTimeout = std::chrono::seconds(1);
  auto parada = HttpClient(curto).perform({"GET", server.base() + "/parada", {}, {}});
  EXPECT_FALSE(parada.answered);
  EXPECT_FALSE(parada.cutShort);
  EXPECT_EQ(parada.body, "inicio");

  auto semResposta = client.perform({"POST", calado.base() + "/form", {}, "a=1"});
  EXPECT_FALSE(semResposta.answered);
  EXPECT_TRUE(semResposta.closedWithoutAnswer);
  EXPECT_FALSE(semResposta.cutShort);
  // A single close is expected: the form must not be sent a second time on a new connection.
  EXPECT_EQ(calado.closed(), 1);

  // The failures above must leave the client usable, with both flags clear on the next reply.
  auto ok = client.perform({"GET", server.base() + "/ok", {}, {}});
  EXPECT_TRUE(ok.answered);
  EXPECT_FALSE(ok.cutShort || ok.closedWithoutAnswer);
}

}  // namespace

TEST_F(HttpClientNet, ABodyLongerThanTheLimitFailsTheTransferAndKeepsNothing) {
  TlsServer server(settings(parServidor));
  server.answer("GET", "/lote", 200, "0123456789");
  // The body has 10 bytes: limit 0 means no limit, 10 just fits and 9 is one short.
  const struct {
    std::size_t limite;
    bool aceito;
  } casos[] = {{0, true}, {10, true}, {11, true}, {9, false}, {1, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.limite);
    ClientSettings s = cliente();
    s.maxBodyBytes = c.limite;
    HttpClient client(s);
    auto reply = client.perform({"GET", server.base() + "/lote", {}, {}});
    EXPECT_EQ(reply.answered, c.aceito) << reply.error;
    if (c.aceito) {
      EXPECT_EQ(reply.body, "0123456789");
    } else {
      // Unlike a cut transfer, nothing of the partial body is handed over.
      EXPECT_EQ(reply.body, "");
      EXPECT_EQ(reply.error, "Resposta acima do limite de " + std::to_string(c.limite) + " bytes.");
    }
  }
}
