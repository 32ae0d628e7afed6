/*
 * Checks how TInternet encodes requests, decodes answers, words its failures and writes its trace.
 * The encoders are static and tested without a server; the other tests use the TLS server of the
 * shared fixture, or a silent one. The usual path is setSite, optionally setParametrosPost, then
 * one of the GET or POST calls, with the server's recorded requests or the exception text as the
 * evidence. The exact texts matter, since the tests pin them down to their line breaks and spaces.
 */
#include "platform/http/TInternet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/http/tests/InternetTeste.h"
#include "platform/ini/TextLines.h"

namespace {

using plat::http::test::SilentServer;
using plat::http::test::TlsServer;

// The first '=' splits a line into name and value, which are encoded apart: "a&b=c+d%e\n é" gives
// a%26b, a bare '=', then c%2Bd%25e%0A+%C3%A9, with the space as '+' and é as its two UTF-8 bytes.
// In "x==y" the second '=' belongs to the value and becomes %3D. A line without '=' is sent as a
// name alone, and no lines give an empty body.
TEST(TInternet, EncodesFormFieldsNameAndValueApart) {
  struct Caso {
    std::vector<std::string> linhas;
    const char* corpo;
  } casos[] = {
      {{"a&b=c+d%e\n é"}, "a%26b=c%2Bd%25e%0A+%C3%A9"},
      {{"versao=2.82", "data=05/01/2026", "nome=VORN"}, "versao=2.82&data=05%2F01%2F2026&nome=VORN"},
      {{"so um campo", "x==y", "*-._~"}, "so+um+campo&x=%3Dy&*-._%7E"},
      {{}, ""},
  };
  for (const auto& caso : casos) EXPECT_EQ(TInternet::codificarFormulario(caso.linhas), caso.corpo);
}

// An existing escape such as %41 stays as it is, not turned into %2541. A space becomes %20 here,
// not the '+' of a form, and accented letters go out as single Windows-1252 bytes: ç is %E7 and ã
// is %E3, where the form encoder writes UTF-8.
TEST(TInternet, EncodesInAUrlOnlyWhatAUrlCannotCarry) {
  struct Caso {
    const char* url;
    const char* enviado;
  } casos[] = {
      {"https://h/links_download.php?sigla=EFQW&x=%41", "https://h/links_download.php?sigla=EFQW&x=%41"},
      {"https://h/get_resumo.php?sistema=EFQW&versao=2.82 b", "https://h/get_resumo.php?sistema=EFQW&versao=2.82%20b"},
      {"https://h/a?v=ação\t", "https://h/a?v=a%E7%E3o%09"},
  };
  for (const auto& caso : casos) EXPECT_EQ(TInternet::codificarUrl(caso.url), caso.enviado);
}

class TInternetNet : public InternetTeste {};

TEST_F(TInternetNet, WithoutAUrlNothingIsSent) {
  TlsServer server(servidor(par));
  TInternet internet;
  internet.setParametrosPost({"a=1"});
  // Runs one call and answers its error text; "sem erro" stands for a call that did not throw, so
  // a missing failure shows up as a plain mismatch.
  auto mensagem = [](auto&& chamada) {
    try {
      chamada();
    } catch (const plat::Exception& e) {
      return std::string(e.what());
    }
    return std::string("sem erro");
  };
  EXPECT_EQ(mensagem([&] { internet.getSiteContent(); }), "URL inexistente.");
  EXPECT_EQ(mensagem([&] { internet.getSiteContentComplemento("?sigla=EFQW"); }), "URL inexistente.");
  EXPECT_EQ(mensagem([&] { internet.postSiteContent(); }), "URL inexistente.");
  EXPECT_EQ(mensagem([&] { internet.postSiteContentMultipart("multipart/form-data; boundary=x", "--x--"); }),
            "URL inexistente.");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TInternetNet, PostsTheFormAndReadsTheAnswerAsWindows1252) {
  TlsServer server(servidor(par));
  // The server sends é as the single byte E9; the result is compared with this source's own é, so
  // the answer must have been converted.
  server.answer("POST", "/form.php", 200, "recebido \xE9");
  server.answer("GET", "/get_versoes.php", 200, "[]");
  TInternet internet;
  internet.setParametrosPost({"primeiro=1", "segundo=2"});
  // The second call replaces the fields of the first: the body checked below holds nothing of
  // "primeiro" or "segundo".
  internet.setParametrosPost({"a&b=c+d%e\n é"});
  internet.setSite(server.base() + "/form.php");
  EXPECT_EQ(internet.postSiteContent(), "recebido é");
  internet.setSite(server.base() + "/get_versoes.php");
  EXPECT_EQ(internet.getSiteContentComplemento("?codigoCliente=123"), "[]");

  const auto pedidos = server.requests();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].body, "a%26b=c%2Bd%25e%0A+%C3%A9");
  EXPECT_EQ(pedidos[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The complement is appended to the site as it stands, so the caller supplies the '?'.
  EXPECT_EQ(pedidos[1].target, "/get_versoes.php?codigoCliente=123");
}

TEST_F(TInternetNet, FailuresCarryThePrefixOfTheirOperation) {
  TlsServer server(servidor(par));
  // The target /ok would answer 200, so the 302 in the expected text shows that a GET reports the
  // redirection instead of following it.
  server.answer("GET", "/redireciona", 302, "", {{"Location", server.base() + "/ok"}});
  server.answer("GET", "/ok", 200, "ok");
  server.answerBroken("GET", "/cortada", TlsServer::Broken::cutShort, "parte");
  server.answerBroken("POST", "/cortada", TlsServer::Broken::cutShort, "parte");
  enum Operacao { get, complemento, post, multipart };
  struct Caso {
    Operacao operacao;
    const char* caminho;
    const char* prefixo;  // nullptr: no failure
    const char* resultado;
  } casos[] = {
      {get, "/nada", "Erro recebendo dados do servidor da QW Doruvidav.\r\nHTTP/1.1 404 Not Found", ""},
      {complemento, "/nada", "Erro recebendo dados do servidor da QW Doruvidav.\r\nHTTP/1.1 404 Not Found", ""},
      {get, "/redireciona", "Erro recebendo dados do servidor da QW Doruvidav.\r\nHTTP/1.1 302 Found", ""},
      {post, "/nada", "Erro recebendo dados do servidor. TInternet::postSiteContent() \r\nHTTP/1.1 404 Not Found", ""},
      {multipart, "/nada", "Erro recebendo dados do servidor.\r\nHTTP/1.1 404 Not Found", ""},
      // A GET cut inside the body answers what arrived; a post fails with
      // the client's own text.
      {get, "/cortada", nullptr, "parte"},
      {complemento, "/cortada", nullptr, "parte"},
      {post, "/cortada", "transfer closed", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.caminho) + " " + std::to_string(caso.operacao));
    // A fresh object for each case, so no site or form fields carry over from the one before.
    TInternet internet;
    internet.setSite(server.base() + caso.caminho);
    std::string resposta;
    std::string erro;
    try {
      switch (caso.operacao) {
        case get: resposta = internet.getSiteContent(); break;
        case complemento: resposta = internet.getSiteContentComplemento(""); break;
        case post: resposta = internet.postSiteContent(); break;
        case multipart:
          resposta = internet.postSiteContentMultipart(
              "multipart/form-data; boundary=x",
              "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x--\r\n");
          break;
      }
    } catch (const plat::Exception& e) {
      erro = e.what();
    }
    // A null prefix means the call must succeed; the empty erro then proves that nothing was
    // thrown, and the partial body is compared in full.
    if (caso.prefixo == nullptr) {
      EXPECT_EQ(erro, "");
      EXPECT_EQ(resposta, caso.resultado);
    } else {
      // The text has to begin with the prefix; whatever follows it is left open.
      EXPECT_EQ(erro.rfind(caso.prefixo, 0), 0u) << erro;
    }
  }
}

TEST_F(TInternetNet, AFormPostThePeerHungUpOnIsToldApart) {
  SilentServer calado;
  TInternet internet;
  internet.setSite(calado.base() + "/historico.php");
  internet.setParametrosPost({"versao=2.82"});
  try {
    internet.postSiteContent();
    FAIL() << "no failure";
  } catch (const TInternet::SemResposta& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro recebendo dados do servidor. TInternet::postSiteContent() \r\n", 0),
              0u);
  }
}

TEST_F(TInternetNet, TheDebugTraceIsWrittenOnlyWithADebugFolderAndAlsoOnFailure) {
  TlsServer server(servidor(par));
  server.answer("GET", "/testar_conexao.php", 200, "OK");
  const auto log = dir.path() / "Debug" / "TInternet.log";
  TInternet internet;
  internet.setSite(server.base() + "/testar_conexao.php");
  EXPECT_EQ(internet.getSiteContent(), "OK");
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Debug"));

  // The same object that left no trace a moment ago must write one now, so the folder is looked
  // for after construction, and the program does not create it by itself.
  std::filesystem::create_directory(dir.path() / "Debug");
  EXPECT_EQ(internet.getSiteContent(), "OK");
  internet.setSite(server.base() + "/nada");
  EXPECT_THROW(internet.getSiteContent(), plat::Exception);
  // The complement GET leaves no trace.
  EXPECT_THROW(internet.getSiteContentComplemento(""), plat::Exception);
  const auto linhas = plat::splitLines(plat::readFileBytes(log).value_or(""));
  // Two entries of four lines: blank, time, URL, answer. The GET made before the folder existed
  // and the complement GET would each have raised the count beyond 8.
  ASSERT_EQ(linhas.size(), 8u);
  EXPECT_EQ(linhas[0], "");
  // The time varies, so just its length of 19 characters is checked.
  EXPECT_EQ(linhas[1].size(), std::string("17/12/2026 07:30:00").size()) << linhas[1];
  EXPECT_EQ(linhas[2], server.base() + "/testar_conexao.php");
  EXPECT_EQ(linhas[3], "OK");
  EXPECT_EQ(linhas[4], "");
  EXPECT_EQ(linhas[6], server.base() + "/nada");
  // The failed GET still leaves its entry, with an empty line where the answer would be.
  EXPECT_EQ(linhas[7], "");
}

}  // namespace
