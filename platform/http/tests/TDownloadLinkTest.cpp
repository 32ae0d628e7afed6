/*
 * Downloads over TLS from a loopback server, with the trust folder of the shared fixture deciding
 * which certificates count. One test covers whom the downloader agrees to talk to, the other which
 * answers it returns as a file. Refusals are checked on both sides: the caller gets an exception
 * and, where it matters, the server has recorded no request.
 */
#include "platform/http/TDownloadLink.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/http/tests/InternetTeste.h"

namespace {

using plat::http::test::TlsServer;

class TDownloadLinkNet : public InternetTeste {};

// Turns a failure into its text and a success into "", so comparing with "" tells whether the
// download failed.
std::string falha(const std::string& url) {
  try {
    TDownloadLink().baixarArquivo(url);
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(TDownloadLinkNet, RefusesServersItCannotVerifyAndPlainAddresses) {
  plat::testcerts::ParPem autoAssinado, outroNome;
  ASSERT_TRUE(plat::testcerts::gerarPem(dir.path() / "srv", "auto",
                                        plat::testcerts::pedidoServidor("127.0.0.1", nullptr), autoAssinado));
  ASSERT_TRUE(plat::testcerts::gerarPem(dir.path() / "srv", "nome",
                                        plat::testcerts::pedidoServidor("outro.exemplo", &ac), outroNome));
  // The first certificate has no issuer in the trust folder; the second is issued by the trusted
  // authority but for another host name. Either must stop the download before a request is sent.
  for (const auto* p : {&autoAssinado, &outroNome}) {
    TlsServer server(servidor(*p));
    server.answer("GET", "/InstalarEFQW.exe", 200, "MZ");
    EXPECT_NE(falha(server.base() + "/InstalarEFQW.exe"), "");
    EXPECT_TRUE(server.requests().empty());
  }
  TlsServer server(servidor(par));
  server.answer("GET", "/InstalarEFQW.exe", 200, "MZ");
  EXPECT_EQ(falha("http://127.0.0.1:" + std::to_string(server.port()) + "/InstalarEFQW.exe"),
            "Endereço de download sem HTTPS recusado: http://127.0.0.1:" + std::to_string(server.port()) +
                "/InstalarEFQW.exe");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(TDownloadLink().baixarArquivo(server.base() + "/InstalarEFQW.exe"), "MZ");
}

TEST_F(TDownloadLinkNet, ReturnsOnlyAWholeSuccessfulBody) {
  TlsServer server(servidor(par));
  server.answer("GET", "/vazio", 200, "");
  server.answer("GET", "/fim", 200, std::string("MZ\0\x90\xff", 5));
  // /r1 leads to /fim and /rN to /rN-1, so /rN takes N redirections: /r5 arrives after five, while
  // /r6 needs a sixth and fails.
  for (int n = 1; n <= 6; ++n) {
    const std::string proximo = n == 1 ? "/fim" : "/r" + std::to_string(n - 1);
    server.answer("GET", "/r" + std::to_string(n), 302, "", {{"Location", server.base() + proximo}});
  }
  server.answer("GET", "/claro", 301, "", {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/fim"}});
  server.answerBroken("GET", "/cortada", TlsServer::Broken::cutShort, "MZ");
  server.answerBroken("GET", "/parada", TlsServer::Broken::stall, "MZ");

  EXPECT_EQ(TDownloadLink().baixarArquivo(server.base() + "/vazio"), "");
  // The body holds a NUL and bytes above 0x7F, so the explicit length of 5 proves it comes back
  // uncut and unconverted.
  EXPECT_EQ(TDownloadLink().baixarArquivo(server.base() + "/r5"), std::string("MZ\0\x90\xff", 5));
  // Short only for the failures: a slow handshake must not fail a download
  // that succeeds.
  limiteSilencio(std::chrono::seconds(1));
  struct Caso {
    const char* caminho;
    const char* por;
  } casos[] = {
      {"/nada", "an error status"},
      {"/r6", "the sixth redirection"},
      {"/claro", "a redirection to a plain address"},
      {"/cortada", "a connection cut inside the body"},
      {"/parada", "a server that stops sending (silence limit of 1 s)"},
  };
  for (const auto& caso : casos) EXPECT_NE(falha(server.base() + caso.caminho), "") << caso.por;
  EXPECT_EQ(falha(server.base() + "/nada"), "HTTP/1.1 404 Not Found");
}

}  // namespace
