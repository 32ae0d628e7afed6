/*
 * Drives the web service connection against two loopback TLS servers, configured as the restricted
 * and the production host. A test scripts the servers' answers, creates a connection, sends
 * through enviarXML or consultarRetorno, and checks the returned text, the files in the events
 * folder and the requests the servers recorded. A new connection starts on the restricted host,
 * and setAmbienteDeTeste(false) moves it to production. The hosts come from conf.ini, so a test
 * that changes them rewrites that file before it creates the connection.
 */
#include "webservice/core/TConexaoWS.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "webservice/core/TConexaoESocial.h"
#include "webservice/core/TConexaoReinfRest.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace fs = std::filesystem;
using namespace plat::testcerts;
using plat::http::test::RecordedRequest;
using plat::http::test::TlsServer;
using plat::http::test::TlsServerSettings;

namespace {

// The lower-case prefix matters: this text comes back unchanged, while "<S:Envelope/>" in
// ForeignAnswersBecomeFaultTexts is turned into a fault text.
const std::string kEnvelope = "<s:Envelope><s:Body>ok</s:Body></s:Envelope>";
const std::string kCaminhoEnvio = "/servicos/empregador/enviarloteeventos/WsEnviarLoteEventos.svc";
const std::string kCaminhoConsulta = "/servicos/empregador/consultarloteeventos/WsConsultarLoteEventos.svc";
// The double quotes are part of the expected header value, not just C++ string delimiters.
const std::string kAcaoEnvio =
    "\"http://www.esocial.gov.br/servicos/empregador/lote/eventos/envio/v1_1_0/ServicoEnviarLoteEventos/"
    "EnviarLoteEventos\"";
const std::string kAcaoConsulta =
    "\"http://www.esocial.gov.br/servicos/empregador/lote/eventos/envio/consulta/retornoProcessamento/v1_1_0/"
    "ServicoConsultarLoteEventos/ConsultarLoteEventos\"";
using ws_teste::kCnpj;

class ConexaoWSNet : public ws_teste::ServidorWSTeste {};

// The first argument of enviarXML picks the service: true posts to the sending path, false to the
// query path. Each answer is scripted on one host only, so a request to the wrong environment
// would not get the expected text.
TEST_F(ConexaoWSNet, SendsABatchAndQueriesOverSoapWithTheEnvironmentInForce) {
  restrita->answer("POST", kCaminhoEnvio, 200, kEnvelope, {{"Content-Type", "text/xml"}});
  producao->answer("POST", kCaminhoConsulta, 200, kEnvelope + "2", {{"Content-Type", "text/xml"}});
  auto c = conexao(true);
  const fs::path lote = arquivo("lote0001.xml");
  // CR, LF and tab are dropped wherever they stand, even after the last tag, but the space inside
  // "x y" is content and stays.
  EXPECT_EQ(c->enviarXML(true, "<a>\r\n\t<b>x y</b>\n</a>\r", lote.string()), kEnvelope);
  EXPECT_EQ(vorn_test::readText(lote), "<a><b>x y</b></a>");
  EXPECT_EQ(vorn_test::readText(arquivo("lote0001.retorno.xml")), kEnvelope);

  // The switch acts on the existing connection object; it needs neither a new one nor the
  // inscription set again.
  c->setAmbienteDeTeste(false);
  const fs::path consulta = arquivo("consulta0001.xml");
  EXPECT_EQ(c->enviarXML(false, "<q/>", consulta.string()), kEnvelope + "2");
  // A SOAP query leaves only its answer on disk. The name given for the request serves to derive
  // "consulta0001.retorno.xml".
  EXPECT_FALSE(fs::exists(consulta));
  EXPECT_EQ(vorn_test::readText(arquivo("consulta0001.retorno.xml")), kEnvelope + "2");

  auto envio = restrita->requests();
  // This must be an ASSERT, because the checks below index element 0 and would read past the end
  // of an empty vector.
  ASSERT_EQ(envio.size(), 1u);
  EXPECT_EQ(envio[0].method, "POST");
  EXPECT_EQ(envio[0].target, kCaminhoEnvio);
  EXPECT_EQ(envio[0].body, "<a><b>x y</b></a>");
  EXPECT_EQ(envio[0].header("SOAPAction"), kAcaoEnvio);
  EXPECT_EQ(envio[0].header("Content-Type"), "text/xml; charset=utf-8");
  // The file also carries the authority's certificate; only the holder's is sent.
  EXPECT_EQ(envio[0].clientCertificates, 1);
  EXPECT_NE(envio[0].clientSubject.find("EMPRESA VALIDA LTDA"), std::string::npos);
  auto pergunta = producao->requests();
  ASSERT_EQ(pergunta.size(), 1u);
  EXPECT_EQ(pergunta[0].target, kCaminhoConsulta);
  EXPECT_EQ(pergunta[0].header("SOAPAction"), kAcaoConsulta);
  EXPECT_EQ(pergunta[0].body, "<q/>");
}

TEST_F(ConexaoWSNet, KeepsTheSoapConnectionUntilDesconectar) {
  // A server that keeps an idle connection longer than any slow moment
  // between the requests.
  auto paciente = exigente(parServidor);
  paciente.keepAliveSeconds = 60;
  // The replacement server listens on a port of its own, so conf.ini has to be rewritten before
  // conexao reads it. Answers belong to a server object, which is why the scripting comes after
  // the replacement.
  restrita = std::make_unique<TlsServer>(paciente);
  escreverConf(restrita->port(), producao->port());
  restrita->answer("POST", kCaminhoEnvio, 200, kEnvelope);
  auto c = conexao(true);
  c->enviarXML(true, "<a/>", arquivo("l1.xml").string());
  c->enviarXML(true, "<a/>", arquivo("l2.xml").string());
  // Only the network connection is dropped. The chosen certificate survives, as the third request
  // still presents one without another setInscricaoTransmissor.
  c->desconectar();
  c->enviarXML(true, "<a/>", arquivo("l3.xml").string());
  auto vistos = restrita->requests();
  ASSERT_EQ(vistos.size(), 3u);
  // The remote port is the client's end of the TCP connection: the same port means the connection
  // was reused, a different one that it was opened again.
  EXPECT_EQ(vistos[0].remotePort, vistos[1].remotePort);
  EXPECT_NE(vistos[1].remotePort, vistos[2].remotePort);
  for (const auto& v : vistos) EXPECT_EQ(v.clientCertificates, 1);
}

// An answer that is not the expected envelope still returns as text the caller can parse as a
// fault. For the 503 page the message is the first title, "Service Unavailable", and the later "b"
// is ignored. The 200 page is quoted whole as an unknown error.
TEST_F(ConexaoWSNet, ForeignAnswersBecomeFaultTexts) {
  struct Caso {
    int status;
    std::string resposta;
    std::string esperado;
  } casos[] = {
      {503, "<!DOCTYPE html><html><head><title>Service Unavailable</title></head><title>b</title></html>",
       "<faultstring>O servidor do e-Social retornou um erro HTML:\r\nService Unavailable</faultstring>"},
      {200, "<!doctype html><html><title>x</title></html>",
       "<faultstring>O servidor do e-Social retornou um erro desconhecido:<!doctype html><html><title>x</title>"
       "</html></faultstring>"},
      {200, "<S:Envelope/>",
       "<faultstring>O servidor do e-Social retornou um erro desconhecido:<S:Envelope/></faultstring>"},
      // A SOAP fault comes with status 500 and its own envelope, for the parser.
      {500, "<s:Envelope><s:Fault/></s:Envelope>", "<s:Envelope><s:Fault/></s:Envelope>"},
  };
  auto c = conexao(true);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.resposta);
    // Scripting the same method and path again has to replace the previous case's answer, since
    // one server and one connection serve the whole loop.
    restrita->answer("POST", kCaminhoEnvio, caso.status, caso.resposta);
    EXPECT_EQ(c->enviarXML(true, "<a/>", arquivo("lote.xml").string()), caso.esperado);
    // The answer file holds the fault text given to the caller, not the raw page, and each case
    // overwrites the file of the one before.
    EXPECT_EQ(vorn_test::readText(arquivo("lote.retorno.xml")), caso.esperado);
  }
}

TEST_F(ConexaoWSNet, UnverifiableServersGiveAFaultTextAndNoAnswerFile) {
  Autoridade outra;
  ASSERT_TRUE(gerarAutoridade(dir.path() / "outra", outra));
  ParPem deOutra, outroNome;
  ASSERT_TRUE(gerarPem(dir.path() / "srv", "outra", pedidoServidor("127.0.0.1", &outra), deOutra));
  ASSERT_TRUE(gerarPem(dir.path() / "srv", "nome", pedidoServidor("outro.exemplo", &ac), outroNome));
  plat::http::test::Tls13OnlyServer tls13(parServidor.certificado, parServidor.chave);
  TlsServer deOutraAc(exigente(deOutra));
  TlsServer deOutroNome(exigente(outroNome));
  struct Caso {
    const char* nome;
    int porta;
  } casos[] = {{"another authority", deOutraAc.port()},
               {"another host name", deOutroNome.port()},
               {"TLS 1.3 only", tls13.port()}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Both environments point at the faulty server, and the file is written before conexao builds
    // the SOAP and the REST connection of this case.
    escreverConf(caso.porta, caso.porta);
    for (bool eSocial : {true, false}) {
      auto c = conexao(eSocial);
      const fs::path lote = arquivo(std::string("lote") + (eSocial ? "S" : "R") + ".xml");
      std::string falha;
      ASSERT_NO_THROW(falha = c->enviarXML(true, "<a/>", lote.string()));
      // Calling rfind with position 0 tests for a prefix. The size check below then requires a
      // message between the faultstring tags, whose wording is left open.
      EXPECT_EQ(falha.rfind("<faultcode>0</faultcode><faultstring>", 0), 0u) << falha;
      EXPECT_GT(falha.size(), std::string("<faultcode>0</faultcode><faultstring></faultstring>").size());
      // The batch is saved before the connection is attempted, so it stays on disk after the
      // failure; an answer file would wrongly suggest that the host replied.
      EXPECT_TRUE(fs::exists(lote));
      EXPECT_FALSE(fs::exists(fs::path(lote).replace_extension(".retorno.xml")));
    }
  }
  // The handshake failed, so no HTTP request, and with it no batch content, reached these servers.
  EXPECT_TRUE(deOutraAc.requests().empty());
  EXPECT_TRUE(deOutroNome.requests().empty());
}

TEST_F(ConexaoWSNet, AnEmptyHostGivesTheFaultNamingItsKey) {
  // Port 0 makes escreverConf leave out the keys of the restricted host. The live server is
  // entered as production, so a connection that fell back to the other environment would show up
  // in its recorded requests.
  escreverConf(0, restrita->port());
  auto soap = conexao(true);
  EXPECT_EQ(soap->enviarXML(true, "<a/>", arquivo("l.xml").string()),
            "<faultcode>0</faultcode><faultstring>Endereço não configurado: [WEBSERVICE] ESocialRestrita"
            "</faultstring>");
  auto rest = conexao(false);
  EXPECT_EQ(rest->enviarXML(true, "<a/>", arquivo("r.xml").string()),
            "<faultcode>0</faultcode><faultstring>Endereço não configurado: [WEBSERVICE] ReinfRestrita"
            "</faultstring>");
  EXPECT_FALSE(fs::exists(arquivo("l.retorno.xml")));
  EXPECT_FALSE(fs::exists(arquivo("r.retorno.xml")));
  escreverConf(restrita->port(), 0);
  // The connection is created anew because conf.ini has just changed; now the production keys are
  // the ones left out.
  soap = conexao(true);
  soap->setAmbienteDeTeste(false);
  EXPECT_EQ(soap->enviarXML(false, "<a/>", arquivo("c.xml").string()),
            "<faultcode>0</faultcode><faultstring>Endereço não configurado: [WEBSERVICE] ESocialProducaoConsulta"
            "</faultstring>");
  // No inscription is set on this connection, yet the fault names the address: a missing host is
  // reported before a certificate is needed.
  auto reinf = criarConexaoWS(false, dir.path());
  reinf->setAmbienteDeTeste(false);
  EXPECT_EQ(dynamic_cast<TConexaoReinfRest&>(*reinf).consultarRetorno("1", arquivo("c.xml").string()),
            "<faultcode>0</faultcode><faultstring>Endereço não configurado: [WEBSERVICE] ReinfProducao"
            "</faultstring>");
  EXPECT_TRUE(restrita->requests().empty());
  EXPECT_TRUE(producao->requests().empty());
}

TEST_F(ConexaoWSNet, RestPostsBatchesAndGetsResultsByProtocol) {
  const std::string servico = "<Reinf><retornoLoteEventosAssincrono/></Reinf>";
  // Status 201 counts as success here just as 200 does; what marks a proper answer is the
  // retornoLoteEventosAssincrono element.
  restrita->answer("POST", "/recepcao/lotes", 201, servico);
  restrita->answer("GET", "/consulta/lotes/12345", 200, servico + "c");
  producao->answer("POST", "/recepcao/lotes", 200, "<outro/>");
  auto c = conexao(false);
  // consultarRetorno is called through the REST class. The cast to a reference throws
  // std::bad_cast if the factory returned another type.
  auto& rest = dynamic_cast<TConexaoReinfRest&>(*c);
  const fs::path lote = arquivo("loteR.xml");
  EXPECT_EQ(c->enviarXML(true, "<Reinf>\r\n\t<x/></Reinf>", lote.string()), servico);
  EXPECT_EQ(vorn_test::readText(lote), "<Reinf><x/></Reinf>");
  EXPECT_EQ(vorn_test::readText(arquivo("loteR.retorno.xml")), servico);
  const fs::path retorno = arquivo("consultaR.xml");
  EXPECT_EQ(rest.consultarRetorno("12345", retorno.string()), servico + "c");
  // Unlike enviarXML, consultarRetorno writes the answer to the very path it is given, with no
  // ".retorno" added.
  EXPECT_EQ(vorn_test::readText(retorno), servico + "c");

  c->setAmbienteDeTeste(false);
  // "<outro/>" comes with status 200 but lacks the expected element, so it becomes an unknown
  // error. The wording names e-Social for Reinf answers too.
  const std::string estranha =
      "<faultstring>O servidor do e-Social retornou um erro desconhecido:<outro/></faultstring>";
  EXPECT_EQ(c->enviarXML(true, "<Reinf/>", arquivo("loteP.xml").string()), estranha);
  EXPECT_EQ(vorn_test::readText(arquivo("loteP.retorno.xml")), estranha);

  auto vistos = restrita->requests();
  ASSERT_EQ(vistos.size(), 2u);
  EXPECT_EQ(vistos[0].method, "POST");
  EXPECT_EQ(vistos[0].target, "/recepcao/lotes");
  EXPECT_EQ(vistos[0].body, "<Reinf><x/></Reinf>");
  EXPECT_EQ(vistos[0].header("Content-Type"), "application/xml");
  EXPECT_EQ(vistos[0].header("Accept"), "application/xml");
  EXPECT_EQ(vistos[0].header("Accept-Charset"), "utf-8");
  EXPECT_EQ(vistos[0].clientCertificates, 1);
  EXPECT_EQ(vistos[1].method, "GET");
  EXPECT_EQ(vistos[1].target, "/consulta/lotes/12345");
  // A fresh client, so a new connection, per request.
  EXPECT_NE(vistos[0].remotePort, vistos[1].remotePort);
  auto naProducao = producao->requests();
  ASSERT_EQ(naProducao.size(), 1u);
  EXPECT_EQ(naProducao[0].target, "/recepcao/lotes");
}

TEST_F(ConexaoWSNet, RestQueryWithoutARequestFileRaisesTheFileErrorBeforeAnyRequest) {
  restrita->answer("POST", "/recepcao/lotes", 200, "<retornoLoteEventosAssincrono/>");
  auto c = conexao(false);
  // With false, the REST connection takes its body from the named file and not from the text
  // argument, so a missing file raises an exception instead of returning a fault text.
  EXPECT_THROW(c->enviarXML(false, "<a/>", arquivo("nao-existe.xml").string()), plat::Exception);
  EXPECT_TRUE(restrita->requests().empty());
  // With the file already there, the query posts what the file holds.
  std::ofstream(arquivo("existe.xml")) << "<gravado/>";
  EXPECT_EQ(c->enviarXML(false, "<ignorado/>", arquivo("existe.xml").string()), "<retornoLoteEventosAssincrono/>");
  ASSERT_EQ(restrita->requests().size(), 1u);
  EXPECT_EQ(restrita->requests()[0].body, "<gravado/>");
}

// The expired file sorts before "b_valido.pfx" and carries the same CNPJ, so taking the first
// match without checking validity would pick the wrong one. The other two certificates hold
// inscriptions in places that must not count: 52998224725 before the colon of a common name, and
// 12345678000195 in a friendly name.
TEST_F(ConexaoWSNet, ChoosesTheFirstValidCertificateOfTheHoldersRegistration) {
  // Listed first, expired: skipped.
  ASSERT_TRUE(guardar("a_expirado.pfx", cliente("EMPRESA EXPIRADA LTDA:" + kCnpj, kCnpj, "", -1)));
  // Another holder whose names carry the CPF and the CNPJ below.
  ASSERT_TRUE(guardar("c_outro.pfx", cliente("FULANO 52998224725 DA SILVA:98765432100", "", "98765432100", 1)));
  // A friendly name holding an inscription does not choose the certificate.
  Pedido amigo = cliente("OUTRA EMPRESA LTDA:99888777000166", "99888777000166", "", 1);
  amigo.friendlyName = "certificado 12345678000195";
  ASSERT_TRUE(guardar("d_amigo.pfx", amigo));
  restrita->answer("POST", kCaminhoEnvio, 200, kEnvelope);

  auto c = criarConexaoWS(true, dir.path());
  c->setInscricaoTransmissor(kCnpj);
  struct Caso {
    std::string inscricao;
    std::string erro;
  } casos[] = {
      {"", "Inscrição do Transmissor não foi informada."},
      {"12345678000195", "Não foi encontrado um certificado para a Inscrição fornecida '12345678000195'."},
      // In another holder's common name only.
      {"52998224725", "Não foi encontrado um certificado para a Inscrição fornecida '52998224725'."},
      {"123456789", "Não foi encontrado um certificado para a Inscrição fornecida '123456789'."},
  };
  for (const auto& caso : casos) {
    try {
      c->setInscricaoTransmissor(caso.inscricao);
      // Reached only when setInscricaoTransmissor did not throw; without it a wrongly accepted
      // inscription would pass unnoticed.
      ADD_FAILURE() << "no error for '" << caso.inscricao << "'";
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), caso.erro);
    }
  }
  // The failures kept the valid certificate.
  c->enviarXML(true, "<a/>", arquivo("l.xml").string());
  auto vistos = restrita->requests();
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_NE(vistos[0].clientSubject.find("EMPRESA VALIDA LTDA"), std::string::npos) << vistos[0].clientSubject;

  // The holder of a CPF is found by it.
  c->setInscricaoTransmissor("98765432100");
  // The client certificate is presented in the TLS handshake, so the kept connection would still
  // identify the first holder. Disconnecting forces a handshake with the new certificate.
  c->desconectar();
  c->enviarXML(true, "<a/>", arquivo("l.xml").string());
  EXPECT_NE(restrita->requests().back().clientSubject.find("FULANO"), std::string::npos);
}

}  // namespace
