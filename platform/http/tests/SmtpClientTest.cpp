/*
 * Runs the SMTP client against a loopback SMTP server and compares what the server recorded with
 * what the client was given. Small helpers aim the settings at that server, build a message with
 * accented text and look for a header line in the raw message data. The tests cover two messages
 * sent over one session, line breaks smuggled into addresses and headers, and refusals, after
 * which the same client can go on sending.
 */
#include "platform/http/SmtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/http/testing/LoopbackSocket.h"
#include "platform/http/testing/SmtpTestServer.h"
#include "platform/testing/TempDir.h"

using plat::http::MailMessage;
using plat::http::SmtpClient;
using plat::http::SmtpSettings;
using plat::http::testing::SmtpTestServer;

namespace {

// The port comes from the running server, so the server must be constructed first. Without a user
// and password both stay empty, which is the case that must send no AUTH.
SmtpSettings para(const SmtpTestServer& s, const std::string& usuario = "", const std::string& senha = "") {
  SmtpSettings c;
  c.host = "127.0.0.1";
  c.port = s.porta();
  c.user = usuario;
  c.password = senha;
  return c;
}

// The accents are deliberate: they force the subject into an encoded word and the text into
// quoted-printable, which the first test looks for.
MailMessage mensagem(std::vector<std::string> destinos) {
  MailMessage m;
  m.fromName = "Escrit\u00f3rio";
  m.fromAddress = "remetente@exemplo.test";
  m.recipients = std::move(destinos);
  m.subject = "Folha de mar\u00e7o";
  m.text = "Segue o relat\u00f3rio.";
  return m;
}

// Matches at the very start of the data or right after a CRLF, so "Bcc:" carried inside the value
// of another header does not count as a header of its own.
bool temLinha(const std::string& dados, const std::string& inicio) {
  return dados.rfind(inicio, 0) == 0 || dados.find("\r\n" + inicio) != std::string::npos;
}

}  // namespace

TEST(SmtpClientNet, OneSessionCarriesEveryMessageWithItsLoginAttachmentAndPriority) {
  vorn_test::TempDir pasta("smtp");
  {
    std::ofstream f(pasta / "REL.QWR", std::ios::binary);
    // The length is given because the first byte is NUL, which would otherwise end the literal at
    // once. The CRLF followed by a dot would suffer from any line ending or dot handling applied
    // to the raw bytes.
    f << std::string("\x00\x06\xff\r\n.x", 7);
  }
  for (const char* mecanismo : {"PLAIN", "LOGIN"}) {
    SCOPED_TRACE(mecanismo);
    SmtpTestServer servidor;
    servidor.exigirLogin("ana", "s3nh@", mecanismo);
    SmtpClient cliente(para(servidor, "ana", "s3nh@"));
    MailMessage m = mensagem({"a@x.test", "b@x.test"});
    m.highPriority = true;
    m.attachments.push_back({pasta / "REL.QWR", "REL.QWR"});
    cliente.send(m);
    cliente.send(mensagem({"c@x.test"}));
    EXPECT_TRUE(cliente.connected());
    cliente.disconnect();

    const auto recebidas = servidor.mensagens();
    ASSERT_EQ(recebidas.size(), 2u);
    // Two messages but one connection: the second send reused the session of the first.
    EXPECT_EQ(servidor.conexoes(), 1);
    const auto comandos = servidor.comandos();
    EXPECT_NE(std::find_if(comandos.begin(), comandos.end(),
                           [&](const std::string& c) { return c.rfind(std::string("AUTH ") + mecanismo, 0) == 0; }),
              comandos.end());
    EXPECT_EQ(recebidas[0].usuario, "ana");
    EXPECT_EQ(recebidas[0].senha, "s3nh@");
    EXPECT_EQ(recebidas[0].remetente, "remetente@exemplo.test");
    EXPECT_EQ(recebidas[0].destinatarios, (std::vector<std::string>{"a@x.test", "b@x.test"}));
    EXPECT_EQ(recebidas[1].destinatarios, (std::vector<std::string>{"c@x.test"}));
    const std::string& d = recebidas[0].dados;
    EXPECT_TRUE(temLinha(d, "X-Priority: 1")) << d;
    // The second message leaves highPriority untouched, so this pins the default and shows that
    // the first message's priority does not carry over.
    EXPECT_TRUE(temLinha(recebidas[1].dados, "X-Priority: 3")) << recebidas[1].dados;
    EXPECT_TRUE(temLinha(d, "Subject: =?UTF-8?B?")) << d;
    EXPECT_NE(d.find("multipart/mixed"), std::string::npos);
    EXPECT_NE(d.find("Content-ID: <REL.QWR>"), std::string::npos);
    EXPECT_NE(d.find("filename=\"REL.QWR\""), std::string::npos);
    // The attachment's base64 block, up to the next boundary.
    const auto inicio = d.find("\r\n\r\n", d.find("Content-ID: <REL.QWR>"));
    const auto fim = d.find("\r\n--", inicio);
    EXPECT_EQ(SmtpTestServer::base64(d.substr(inicio, fim - inicio)), std::string("\x00\x06\xff\r\n.x", 7));
    EXPECT_NE(d.find("Segue o relat=C3=B3rio."), std::string::npos) << d;
  }
}

TEST(SmtpClientNet, NoLoginWithoutUserAndNoLineBreakReachesTheServer) {
  SmtpTestServer servidor;
  servidor.exigirLogin("", "");
  SmtpClient cliente(para(servidor));
  // If the break went through, the server would see a second RCPT command and record two
  // recipients; the count of 1 below rules that out.
  MailMessage m = mensagem({"a@x.test\r\nRCPT TO:<intruso@x.test>"});
  m.subject = "Oi\r\nBcc: intruso@x.test";
  m.fromName = "Ana\r\nX-Falso: 1";
  cliente.send(m);
  const auto recebidas = servidor.mensagens();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].destinatarios.size(), 1u);
  EXPECT_FALSE(temLinha(recebidas[0].dados, "Bcc:"));
  EXPECT_FALSE(temLinha(recebidas[0].dados, "X-Falso:"));
  for (const std::string& c : servidor.comandos()) EXPECT_NE(c.rfind("AUTH", 0), 0u) << c;
}

TEST(SmtpClientNet, RefusalsAndUnreachableServersAreErrors) {
  SmtpTestServer servidor;
  servidor.exigirLogin("ana", "certa");
  servidor.recusarDestinatario("ruim");
  {
    SmtpClient cliente(para(servidor, "ana", "errada"));
    EXPECT_THROW(cliente.send(mensagem({"a@x.test"})), plat::Exception);
  }
  {
    SmtpClient cliente(para(servidor, "ana", "certa"));
    EXPECT_THROW(cliente.send(mensagem({"ruim@x.test"})), plat::Exception);
    cliente.send(mensagem({"bom@x.test"}));  // the session goes on
  }
  EXPECT_EQ(servidor.mensagens().size(), 1u);

  // A port nobody listens on any more.
  SmtpSettings fechado = para(servidor);
  // The listener is a temporary, gone at the end of this statement, so the port it was given is
  // closed again before the client tries it.
  fechado.port = plat::http::test::LoopbackListener().port();
  SmtpClient cliente(fechado);
  EXPECT_THROW(cliente.send(mensagem({"a@x.test"})), plat::Exception);
  EXPECT_FALSE(cliente.connected());
}
