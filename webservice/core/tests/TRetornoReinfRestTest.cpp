/*
 * Feeds the EFD-Reinf answer parser with built XML and checks what it leaves in the event log. A
 * submission answer goes in together with the batch that was sent, whose ids lead to the log
 * records; a query answer carries the event ids itself. Each test creates its records, passes an
 * answer to getResultadoEnvio() or getResultadoProcessamento(), and then compares the returned
 * result, the record's status, protocol, receipt and text, and the messages logged. Records are
 * found by event id, so tests that loop with one id either rename the used record or rebuild the
 * log.
 */
#include "webservice/core/TRetornoReinfRest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TDMReinf.h"
#include "webservice/core/TRetornoEvento.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/LogReinfTeste.h"

namespace {

namespace fs = std::filesystem;
using esocial_teste::Campos;
using reinf_teste::LogReinf;

const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
// These are the numbers kept in the log's Evento field, not the event names: 3 is shown as R-2010.
const int kR2010 = 3;
const int kR4099 = 20;

// Pads the number to six digits, so id(1) ends in 000001 and ids all have the same length. `n`
// must have at most six digits: with more, the unsigned subtraction wraps around.
std::string id(int n) {
  const std::string s = std::to_string(n);
  return "ID1123456780000002026121510300" + std::string(6 - s.size(), '0') + s;
}

class Parser : public TRetornoReinfRest {
 public:
  using TRetornoReinfRest::TRetornoReinfRest;
  TRetornoEvento& evento() { return *EventoAtual; }
};

// The first two lie below the service's own root. The signature's does not, and is the one foreign
// namespace an answer may contain.
const std::string kNsLote = "http://www.reinf.esocial.gov.br/schemas/retornoLoteAssincrono/v1_00_00";
const std::string kNsTotal = "http://www.reinf.esocial.gov.br/schemas/evt9001TotalContribuinte/v2_01_02";
const std::string kNsAssinatura = "http://www.w3.org/2000/09/xmldsig#";

// An empty `protocolo` still writes the protocoloEnvio element, so a test can tell an empty
// protocol from a missing element.
std::string respostaEnvio(const std::string& codigo, const std::string& protocolo) {
  return "<Reinf xmlns=\"" + kNsLote +
         "\">"
         "<retornoLoteEventosAssincrono><status><cdResposta>" +
         codigo +
         "</cdResposta><descResposta>Lote recebido.</descResposta></status><dadosRecepcaoLote><protocoloEnvio>" +
         protocolo + "</protocoloEnvio></dadosRecepcaoLote></retornoLoteEventosAssincrono></Reinf>";
}

// Builds the batch as it was sent. Each id appears twice, as Id on the wrapper and as id on the
// inner event.
std::string lote(const std::vector<std::string>& ids) {
  std::string t = "<Reinf xmlns=\"r\"><envioLoteEventos><eventos>";
  for (const auto& i : ids)
    t += "<evento Id=\"" + i + "\"><Reinf xmlns=\"e\"><evtServTom id=\"" + i + "\"/></Reinf></evento>";
  return t + "</eventos></envioLoteEventos></Reinf>";
}

// A processing answer with one event of `idEvento` (and one of another id
// before it); `corpo` goes inside its evento.
std::string respostaConsulta(const std::string& idEvento, const std::string& corpo) {
  // The other event comes first and carries an error, so a parser that took the first event
  // instead of the matching one would fail the success tests.
  return "<Reinf xmlns=\"" + kNsLote +
         "\"><retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta></status>"
         "<retornoEventos><evento Id=\"OUTRO\"><retornoEvento><Reinf xmlns=\"" +
         kNsTotal +
         "\"><evtTotal>"
         "<ideRecRetorno><ideStatus><cdRetorno>1</cdRetorno></ideStatus></ideRecRetorno></evtTotal></Reinf>"
         "</retornoEvento></evento><evento Id=\"" +
         idEvento + "\"><retornoEvento><Reinf xmlns=\"" + kNsTotal + "\"><evtTotal>" + corpo +
         "</evtTotal></Reinf></retornoEvento></evento></retornoEventos></retornoLoteEventosAssincrono></Reinf>";
}

// Success needs both halves: code 0 and a receipt in nrRecArqBase.
const std::string kSucesso =
    "<ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno><descRetorno>SUCESSO</descRetorno></ideStatus>"
    "</ideRecRetorno><infoRecEv><nrRecArqBase>12345-67-890</nrRecArqBase></infoRecEv>";

// Each test gets an empty log in a temporary folder and a parser reading it, with the clock held
// at kAgora so that retry times can be computed exactly. `registro` collects the notices and
// errors logged on the way.
class RetornoReinf : public ::testing::Test {
 protected:
  void SetUp() override {
    log = std::make_unique<LogReinf>(dir.path());
    parser = std::make_unique<Parser>(relogio);
    parser->setDSLog(&log->ds);
  }
  void TearDown() override {
    // The parser holds a pointer to the log's data source, so it has to go before the log.
    parser.reset();
    log.reset();
  }
  vorn_test::TempDir dir{"retornoreinf"};
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  RelogioTeste relogio{kAgora};
  esocial_teste::Registro registro;
  std::unique_ptr<LogReinf> log;
  std::unique_ptr<Parser> parser;
};

TEST_F(RetornoReinf, ComplementosDoErro) {
  // Each text opens with a line break because it is appended directly to the error message.
  // Numbers outside the known events, here 0 and 22, give a text that names the number instead of
  // failing.
  const std::pair<int, const char*> casos[] = {
      {1, "\nEvento R-1000 Informações do Contribuinte.\n Opção no EFQW: Cadastro de Empresas"},
      {3, "\nEvento R- 2010 Retenções Contribuição Previdenciária - Tomadores de Serviços."},
      {4, "\nEvento R-2020 Retenções \u2013 Prestadores de Serviços."},
      {19, "\nEvento R-4020 \u2013 Pagamentos/Créditos a Beneficiário Pessoa Jurídica."},
      {21, "\nEvento R-4080 - Retenção no recebimento."},
      {0, "\nFaltando retornarComplementoDoErro() para Evento = 0"},
      {22, "\nFaltando retornarComplementoDoErro() para Evento = 22"},
  };
  for (const auto& [evento, texto] : casos) EXPECT_EQ(parser->retornarComplementoDoErro(evento), texto) << evento;
  // The en dash is byte 0x96 in the record's code page.
  EXPECT_EQ(plat::cp1252::fromUtf8(parser->retornarComplementoDoErro(8)).find('\x96'), 65u);
  EXPECT_EQ(parser->retornarNomeDoEvento(kR2010), "R-2010");
  EXPECT_EQ(parser->retornarNomeDoServico(), "Reinf");
}

TEST_F(RetornoReinf, EnvioAceitoMarcaCadaEventoComOProtocolo) {
  std::vector<std::string> codigos;
  // The records start with a next submission one day in the past; acceptance must clear that to 0,
  // or the events would still look due.
  for (int i = 1; i <= 3; ++i)
    codigos.push_back(log->novo(
        {{"Evento", kR2010}, {"IDEvento", id(i)}, {"Status", std::string("0")}, {"ProximoEnvio", kAgora - 1}}));
  EXPECT_EQ(parser->getResultadoEnvio(respostaEnvio("1", "1.2.202612.123"), lote({id(1), id(2), id(3)})), trwsEnviado);
  for (const auto& codigo : codigos) {
    auto& r = log->registro(codigo);
    EXPECT_EQ(r.GV("Protocolo").texto(), "1.2.202612.123");
    EXPECT_EQ(r.GV("ProximoEnvio").real(), 0.0);
    // The status is held twice, as text and as a number, and the two must change together.
    EXPECT_EQ(r.GV("Status").texto(), "7");
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 7);
    EXPECT_EQ(r.GT("Resposta"), "Evento R-2010 enviado com sucesso.");
  }
  // One notice for each event of the batch, not one for the batch.
  EXPECT_EQ(registro.contar("Evento R-2010 enviado com sucesso."), 3);
  EXPECT_TRUE(registro.erros.empty());
}

// A refusal and a connection fault end the same way: every event of the batch gets status 4, a new
// attempt in 15 minutes and the same message. Only the result differs: the refusal returns the
// service's code 99, while a fault returns 0 even when its faultcode is 500.
TEST_F(RetornoReinf, EnvioRecusadoOuFalhoRepeteEm15Minutos) {
  const std::string esperado =
      "Erro no processamento do Evento R-2010\r\nRetorno do servidor da Reinf:\r\n\r\nOs servidores do Reinf não "
      "estão respondendo adequadamente.\r\n>>>>>> VORN irá aguardar 15 minutos e tentar novamente. <<<<<<";
  const std::pair<std::string, int> casos[] = {
      {respostaEnvio("99", "x"), 99},
      {"<faultcode>0</faultcode><faultstring>Erro na conexão: recusada</faultstring>", 0},
      {"<faultcode>500</faultcode><faultstring>a & b < c</faultstring>", 0},
  };
  for (const auto& [resposta, resultado] : casos) {
    // The parser keeps its list of batch records between calls, so the previous case's records
    // must be dropped before the new ones are added.
    parser->clearEventosNoLote();
    std::vector<std::string> codigos;
    for (int i = 1; i <= 2; ++i) {
      codigos.push_back(log->novo({{"Evento", kR2010}, {"IDEvento", id(i)}, {"Status", std::string("0")}}));
      parser->addArquivoNoLote(codigos.back());
    }
    EXPECT_EQ(parser->getResultadoEnvio(resposta, lote({id(1), id(2)})), resultado) << resposta;
    for (const auto& codigo : codigos) {
      auto& r = log->registro(codigo);
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 4) << resposta;
      // Dates count in days, so 1/96 is 900 seconds: 10:30 becomes 10:45. Rounding to whole
      // seconds keeps floating-point noise out of the comparison.
      EXPECT_EQ(std::llround(r.GV("ProximoEnvio").real() * 86400), std::llround((kAgora + 1.0 / 96) * 86400));
      EXPECT_EQ(r.GT("Resposta"), esperado);
    }
  }
}

// A reception without the protocol it is queried by, and a query success
// without its receipt, are not taken as what they claim: the events go again
// or are queried again, and the log says which code came without what.
TEST_F(RetornoReinf, SucessoSemProtocoloOuSemReciboNaoESucesso) {
  // A protocol of blanks counts as none, just like an empty one.
  for (const std::string protocolo : {"", "  "}) {
    parser->clearEventosNoLote();
    const std::string codigo = log->novo({{"Evento", kR2010},
                                          {"IDEvento", id(1)},
                                          {"Status", std::string("0")},
                                          {"Protocolo", std::string("anterior")}});
    parser->addArquivoNoLote(codigo);
    EXPECT_EQ(parser->getResultadoEnvio(respostaEnvio("1", protocolo), lote({id(1)})), trwsErroDeEnvio);
    auto& r = log->registro(codigo);
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 4);
    EXPECT_EQ(std::llround(r.GV("ProximoEnvio").real() * 86400), std::llround((kAgora + 1.0 / 96) * 86400));
    EXPECT_NE(r.GT("Resposta").find("sem protocolo de envio"), std::string::npos) << r.GT("Resposta");
    r.Edit();
    // Frees the id, so that the next record created with id(1) is the only one that answers to it.
    r.SV("IDEvento", std::string("X"));
    r.Post();
  }
  EXPECT_EQ(registro.contar("Retorno da Reinf com código 1 sem protocolo de envio."), 2);

  const std::string codigo = log->novo({{"Evento", kR2010},
                                        {"IDEvento", id(1)},
                                        {"Status", std::string("7")},
                                        {"StatusIDX", 7},
                                        {"Protocolo", std::string("1.2.3")}});
  // infoRecEv is there but holds no nrRecArqBase, so code 0 arrives without its proof.
  const std::string semRecibo =
      "<ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno><descRetorno>SUCESSO</descRetorno></ideStatus>"
      "</ideRecRetorno><infoRecEv></infoRecEv>";
  // Unlike the submission above, nothing is scheduled to go again: the event was already received,
  // so it stays at 7, keeps an empty text and waits for another query.
  EXPECT_EQ(parser->getResultadoProcessamento(respostaConsulta(id(1), semRecibo)), trwsAguardando);
  auto& r = log->registro(codigo);
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 7);
  EXPECT_EQ(r.GV("Recibo").texto(), "");
  EXPECT_EQ(r.GT("Resposta"), "");
  EXPECT_EQ(registro.contar("Retorno da Reinf com código 0 sem recibo (nrRecArqBase); o evento será consultado "
                            "novamente."),
            1);
}

// Changes the first occurrence only, on a copy. `de` must occur in the text: otherwise find()
// gives npos and replace() throws std::out_of_range.
std::string trocar(std::string texto, const std::string& de, const std::string& para) {
  return texto.replace(texto.find(de), de.size(), para);
}

// What makes an answer the service's is its namespace: the same elements
// without it, or under another one, make an error answer, and its events go
// again.
TEST_F(RetornoReinf, UmEnvioForaDoNamespaceDaReinfEErro) {
  const std::string certo = respostaEnvio("1", "1.2.3");
  // Each case alters one spot of the same valid answer. A foreign protocoloEnvio or cdResposta
  // placed before the right one refuses the whole answer; the parser must not skip it and read on.
  // The notice names the first offending element and its namespace.
  const struct {
    const char* nome;
    std::string resposta;
    const char* aviso;  // empty: an acceptance
  } casos[] = {
      {"controle", certo, ""},
      {"namespace alheio", trocar(certo, kNsLote, "http://www.reinf.esocial.gov.br.outro.net/schemas/x"),
       "Retorno da Reinf com código 1 recusado: elemento Reinf fora do namespace da Reinf "
       "(http://www.reinf.esocial.gov.br.outro.net/schemas/x)."},
      {"sem namespace", trocar(certo, " xmlns=\"" + kNsLote + "\"", ""),
       "Retorno da Reinf com código 1 recusado: elemento Reinf fora do namespace da Reinf (sem namespace)."},
      {"protocolo alheio antes do certo",
       trocar(certo, "<dadosRecepcaoLote>",
              "<dadosRecepcaoLote><p:protocoloEnvio xmlns:p=\"urn:outro\">9.9.9</p:protocoloEnvio>"),
       "Retorno da Reinf com código 1 recusado: elemento protocoloEnvio fora do namespace da Reinf (urn:outro)."},
      {"codigo sem namespace", trocar(certo, "<status>", "<status><cdResposta xmlns=\"\">1</cdResposta>"),
       "Retorno da Reinf com código 1 recusado: elemento cdResposta fora do namespace da Reinf (sem namespace)."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    registro.limpar();
    parser->clearEventosNoLote();
    const std::string codigo = log->novo({{"Evento", kR2010},
                                          {"IDEvento", id(1)},
                                          {"Status", std::string("0")},
                                          {"Protocolo", std::string("anterior")}});
    parser->addArquivoNoLote(codigo);
    const TipoRetornoWS resultado = parser->getResultadoEnvio(c.resposta, lote({id(1)}));
    auto& r = log->registro(codigo);
    // The notice is a C string, so an empty one is recognised by its first character.
    if (!*c.aviso) {
      EXPECT_EQ(resultado, trwsEnviado);
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 7);
      EXPECT_EQ(r.GV("Protocolo").texto(), "1.2.3");
      EXPECT_EQ(registro.avisos, std::vector<std::string>{"Evento R-2010 enviado com sucesso."});
    } else {
      EXPECT_EQ(resultado, trwsErroDeEnvio);
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 4);
      // The foreign protocol must not reach the record, not even on an answer that is refused.
      EXPECT_NE(r.GV("Protocolo").texto(), "9.9.9");
      EXPECT_EQ(std::llround(r.GV("ProximoEnvio").real() * 86400), std::llround((kAgora + 1.0 / 96) * 86400));
      EXPECT_NE(r.GT("Resposta").find("recusado"), std::string::npos) << r.GT("Resposta");
      EXPECT_EQ(registro.contar(c.aviso), 1) << ::testing::PrintToString(registro.avisos);
    }
    // The loop reuses id(1), so the finished record gives it up here.
    r.Edit();
    r.SV("IDEvento", std::string("X"));
    r.Post();
  }
}

// The namespaces are those below the configured root, not the published one.
TEST_F(RetornoReinf, OsNamespacesSaoOsDaRaizConfigurada) {
  parser->setRaizReinf("urn:raiz");
  // Under the new root the published namespace is itself foreign. The last case begins with the
  // same letters, urn:raiz, but goes on as urn:raizes: a plain prefix comparison would accept it,
  // so the root has to end at a path boundary.
  const std::pair<std::string, TipoRetornoWS> casos[] = {
      {respostaEnvio("1", "1.2.3"), trwsErroDeEnvio},
      {trocar(respostaEnvio("1", "1.2.3"), kNsLote, "urn:raiz/retorno"), trwsEnviado},
      {trocar(respostaEnvio("1", "1.2.3"), kNsLote, "urn:raizes/retorno"), trwsErroDeEnvio},
  };
  for (const auto& [resposta, resultado] : casos) {
    parser->clearEventosNoLote();
    const std::string codigo = log->novo({{"Evento", kR2010}, {"IDEvento", id(1)}, {"Status", std::string("0")}});
    parser->addArquivoNoLote(codigo);
    EXPECT_EQ(parser->getResultadoEnvio(resposta, lote({id(1)})), resultado) << resposta;
    auto& r = log->registro(codigo);
    r.Edit();
    r.SV("IDEvento", std::string("X"));
    r.Post();
  }
}

// A query answer that is not the service's gives the event no outcome: it
// stays sent and is queried again. A signature is the one other namespace an
// answer holds, and nothing is read from inside it.
TEST_F(RetornoReinf, UmaConsultaForaDoNamespaceDaReinfNaoDaResultado) {
  const std::string certo = respostaConsulta(id(1), kSucesso);
  // The match includes kSucesso because the other event opens with the same two tags and trocar()
  // changes the first match: without it, the wrong event would be altered.
  const std::string interno = "<Reinf xmlns=\"" + kNsTotal + "\"><evtTotal>" + kSucesso;
  // Carries a false receipt. If the parser read inside signatures, "falso" would end up in Recibo,
  // most visibly in the case where the signature comes before the real receipt.
  const std::string assinatura =
      "<Signature xmlns=\"" + kNsAssinatura + "\"><SignedInfo/><nrRecArqBase>falso</nrRecArqBase></Signature>";
  // The last case uses the signature's namespace on an element outside any Signature. That is
  // refused, so the exception belongs to the signature's subtree and not to the namespace as such.
  const struct {
    const char* nome;
    std::string resposta;
    const char* aviso;  // empty: a success
  } casos[] = {
      {"controle", certo, ""},
      {"com assinatura",
       trocar(certo, "</evtTotal></Reinf></retornoEvento></evento></retornoEventos>",
              "</evtTotal>" + assinatura + "</Reinf></retornoEvento></evento></retornoEventos>"),
       ""},
      {"assinatura antes do recibo", trocar(certo, "<infoRecEv>", assinatura + "<infoRecEv>"), ""},
      {"lote alheio", trocar(certo, kNsLote, "urn:outro"),
       "Retorno da Reinf com código 2 recusado: elemento Reinf fora do namespace da Reinf (urn:outro)."},
      {"lote sem namespace", trocar(certo, " xmlns=\"" + kNsLote + "\"", ""),
       "Retorno da Reinf com código 2 recusado: elemento Reinf fora do namespace da Reinf (sem namespace)."},
      {"evento sem namespace", trocar(certo, interno, "<Reinf xmlns=\"\"><evtTotal>" + kSucesso),
       "Retorno da Reinf com código 2 recusado: elemento Reinf fora do namespace da Reinf (sem namespace)."},
      {"recibo alheio antes do certo",
       trocar(certo, "<infoRecEv>", "<infoRecEv><r:nrRecArqBase xmlns:r=\"urn:outro\">falso</r:nrRecArqBase>"),
       "Retorno da Reinf com código 2 recusado: elemento nrRecArqBase fora do namespace da Reinf (urn:outro)."},
      {"recibo no namespace da assinatura fora dela",
       trocar(certo, "<infoRecEv>", "<infoRecEv><nrRecArqBase xmlns=\"" + kNsAssinatura + "\">falso</nrRecArqBase>"),
       "Retorno da Reinf com código 2 recusado: elemento nrRecArqBase fora do namespace da Reinf "
       "(http://www.w3.org/2000/09/xmldsig#)."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    registro.limpar();
    const std::string codigo = log->novo({{"Evento", kR2010},
                                          {"IDEvento", id(1)},
                                          {"Status", std::string("7")},
                                          {"StatusIDX", 7},
                                          {"Protocolo", std::string("1.2.3")}});
    const TipoRetornoWS resultado = parser->getResultadoProcessamento(c.resposta);
    auto& r = log->registro(codigo);
    if (!*c.aviso) {
      EXPECT_EQ(resultado, trwsSucesso);
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 3);
      EXPECT_EQ(r.GV("Recibo").texto(), "12345-67-890");
      EXPECT_EQ(registro.avisos, std::vector<std::string>{"Evento R-2010 processado com sucesso."});
    } else {
      // The result is the same as for a refused submission, but the record is not: it stays at 7
      // with its protocol, because sending again an event the service already holds would be
      // wrong; only the query is repeated.
      EXPECT_EQ(resultado, trwsErroDeEnvio);
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 7);
      EXPECT_EQ(r.GV("Recibo").texto(), "");
      EXPECT_EQ(r.GV("Protocolo").texto(), "1.2.3");
      EXPECT_EQ(r.GT("Resposta"), "");
      EXPECT_EQ(registro.contar(c.aviso), 1) << ::testing::PrintToString(registro.avisos);
    }
    // Gives up id(1) for the next case, whichever way this one ended.
    r.Edit();
    r.SV("IDEvento", std::string("X"));
    r.Post();
  }
}

// Covers the answers that must leave a sent record exactly as it was: a batch still being handled,
// a query without events and a failed connection. The record is checked once at the end, so a
// write by one of the earlier calls would show there too.
TEST_F(RetornoReinf, RespostasQueNaoGravamNada) {
  const std::string codigo = log->novo({{"Evento", kR2010},
                                        {"IDEvento", id(1)},
                                        {"Status", std::string("7")},
                                        {"StatusIDX", 7},
                                        {"Protocolo", std::string("1.2.3")}});
  parser->addArquivoNoLote(codigo);
  // The answer offers the protocol 9.9.9 along with code 6; the record must keep 1.2.3.
  EXPECT_EQ(parser->getResultadoEnvio(respostaEnvio("6", "9.9.9"), lote({id(1)})), trwsAguardando);
  log->registro(codigo);
  EXPECT_EQ(parser->getResultadoProcessamento(respostaEnvio("1", "")), trwsAguardando);
  log->registro(codigo);
  // A failed query is not the service's word on the event.
  EXPECT_EQ(parser->getResultadoProcessamento("<faultcode>0</faultcode><faultstring>Erro na conexão:</faultstring>"),
            trwsErroDeEnvio);
  auto& r = log->registro(codigo);
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 7);
  EXPECT_EQ(r.GV("Protocolo").texto(), "1.2.3");
  EXPECT_EQ(r.GT("Resposta"), "");
  EXPECT_TRUE(registro.avisos.empty());
  // Any other answer that is not XML is the reader's error.
  EXPECT_THROW(parser->getResultadoProcessamento("<html><body>"), plat::Exception);
}

// A success moves the record according to where it stood: from 7 to 3, finished, but from 0 only
// to 7, reported as trwsEnviado. The receipt and the text are written in both cases, and the
// protocol is kept.
TEST_F(RetornoReinf, ConsultaComSucessoGravaORecibo) {
  const std::pair<const char*, int> casos[] = {{"7", 3}, {"0", 7}};
  for (const auto& [antes, depois] : casos) {
    const std::string codigo = log->novo(
        {{"Evento", kR2010}, {"IDEvento", id(1)}, {"Status", std::string(antes)}, {"Protocolo", std::string("1.2.3")}});
    EXPECT_EQ(parser->getResultadoProcessamento(respostaConsulta(id(1), kSucesso)),
              depois == 3 ? trwsSucesso : trwsEnviado);
    auto& r = log->registro(codigo);
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), depois) << antes;
    EXPECT_EQ(r.GV("Recibo").texto(), "12345-67-890");
    EXPECT_EQ(r.GV("Protocolo").texto(), "1.2.3");
    EXPECT_EQ(r.GT("Resposta"), "Evento R-2010 processado com sucesso.");
    // Later events of the same id are looked up by it: one record per test.
    r.Edit();
    r.SV("IDEvento", std::string("X"));
    r.Post();
  }
}

// The stored text joins heading, description, one " - " line for each occurrence and the event's
// complement. The error code 1 itself is not printed. The old receipt "velho" is erased, since a
// refused event has none, while the protocol stays.
TEST_F(RetornoReinf, ConsultaComErroGravaAsOcorrencias) {
  const std::string codigo = log->novo({{"Evento", kR2010},
                                        {"IDEvento", id(1)},
                                        {"Status", std::string("7")},
                                        {"Protocolo", std::string("1.2.3")},
                                        {"Recibo", std::string("velho")}});
  const std::string erro =
      "<ideRecRetorno><ideStatus><cdRetorno>1</cdRetorno><descRetorno>EM PROCESSAMENTO COM ERRO</descRetorno>"
      "<regOcorrs><tpOcorr>1</tpOcorr><dscResp>Primeira.</dscResp></regOcorrs>"
      "<regOcorrs><tpOcorr>1</tpOcorr><dscResp>Segunda.</dscResp></regOcorrs></ideStatus></ideRecRetorno>";
  EXPECT_EQ(parser->getResultadoProcessamento(respostaConsulta(id(1), erro)), trwsErroNosDados);
  auto& r = log->registro(codigo);
  const std::string esperado =
      "Erro no envio do Evento R-2010\r\nDescrição Erro: EM PROCESSAMENTO COM ERRO\r\nOcorrências:\r\n - Primeira.\r\n"
      " - Segunda.\r\n" +
      parser->retornarComplementoDoErro(kR2010);
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 2);
  EXPECT_EQ(r.GT("Resposta"), esperado);
  EXPECT_EQ(r.GV("Protocolo").texto(), "1.2.3");
  EXPECT_EQ(r.GV("Recibo").texto(), "");
  EXPECT_EQ(registro.erros, std::vector<std::string>{"Lote WS: " + esperado});

  // An answer without the record's event is an error of that event.
  const std::string outro = log->novo({{"Evento", kR2010}, {"IDEvento", id(2)}, {"Status", std::string("7")}});
  // The answer holds OUTRO and id(3), not id(2). The record still becomes status 2, with just the
  // heading and the complement as its text, because there was no description or occurrence to
  // read.
  EXPECT_EQ(parser->getResultadoProcessamento(respostaConsulta(id(3), kSucesso)), trwsErroNosDados);
  EXPECT_EQ(log->registro(outro).GV("StatusIDX").inteiro(), 2);
  EXPECT_EQ(log->registro(outro).GT("Resposta"),
            "Erro no envio do Evento R-2010\r\n" + parser->retornarComplementoDoErro(kR2010));
}

// With an id as short as ID1 the record is looked up by the protocol, hyphens removed:
// 2026-12-15-0001 matches the stored 202612150001. The record then receives the protocol as the
// service wrote it, hyphens included.
TEST_F(RetornoReinf, IdCurtoEAchadoPeloProtocoloSemHifens) {
  const std::string codigo = log->novo({{"Evento", kR2010},
                                        {"IDEvento", std::string("ID1")},
                                        {"Status", std::string("0")},
                                        {"Protocolo", std::string("202612150001")}});
  EXPECT_EQ(parser->getResultadoEnvio(respostaEnvio("1", "2026-12-15-0001"), lote({"ID1"})), trwsEnviado);
  auto& r = log->registro(codigo);
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 7);
  EXPECT_EQ(r.GV("Protocolo").texto(), "2026-12-15-0001");

  // Here 9-9 is searched as 99 and matches no record. That is logged as an error, but the result
  // remains trwsEnviado because the service did accept the batch.
  EXPECT_EQ(parser->getResultadoEnvio(respostaEnvio("1", "9-9"), lote({"ID2"})), trwsEnviado);
  EXPECT_EQ(registro.erros, std::vector<std::string>{"Retorno Reinf: Erro buscando Evento/Protocolo:99."});
}

// ---- The event a successful one replaced --------------------------------------

struct CasoAnterior {
  // The event type matters as well as the operation: with operation 0, R-4099 can still replace
  // its predecessor, while R-2010 leaves it alone.
  int evento;
  int operacao;
  int sequencial;
  int status;  // of the previous record afterwards; 0: left alone
};

// Adds a pair of records to the fixture: an earlier event, finished with status 3, and a sent one
// that refers to it through CodigoEventoAnterior.
class EventoAnterior : public RetornoReinf {
 protected:
  // Record 17 is the previous event; the new one names it.
  std::string preparar(const CasoAnterior& caso) {
    // Codes are handed out in sequence, so sixteen fillers make the next record number 17, the
    // code the new event refers to.
    for (int i = 1; i < 17; ++i) log->novo({{"Evento", kR2010}});
    anterior = log->novo({{"Evento", caso.evento},
                          {"IDUnicoOrigem", std::string("ORIGEM")},
                          {"Status", std::string("3")},
                          {"StatusIDX", 3},
                          {"Protocolo", std::string("1.1.1")}});
    return log->novo({{"Evento", caso.evento},
                      {"IDEvento", id(1)},
                      {"IDUnicoOrigem", std::string("NOVO")},
                      {"Status", std::string("7")},
                      {"CodigoEventoAnterior", 17},
                      {"Operacao", caso.operacao},
                      {"Sequencial", caso.sequencial},
                      {"Protocolo", std::string("2.2.2")}});
  }
  std::string anterior;
};

// Operation 1 sets the previous record to 1 and operation 2 sets it to 5. With operation 0 just
// R-4099 touches it, and then only with a Sequencial above zero: 0 leaves it alone, 1 gives 5.
TEST_F(EventoAnterior, SucessoRetificaOuExcluiOAnterior) {
  const CasoAnterior casos[] = {
      {kR2010, 1, 2, 1}, {kR2010, 2, 0, 5}, {kR4099, 0, 0, 0}, {kR4099, 0, 1, 5}, {kR2010, 0, 0, 0},
  };
  for (const auto& caso : casos) {
    TearDown();
    // The tables must go as well as the objects; otherwise the codes would continue from the last
    // case and the previous event would not be number 17.
    fs::remove_all(dir.path() / "EMP");
    SetUp();
    const std::string novo = preparar(caso);
    ASSERT_EQ(anterior, "17");
    EXPECT_EQ(parser->getResultadoProcessamento(respostaConsulta(id(1), kSucesso)), trwsSucesso);
    // The reference is cleared in every case, even when the previous record was left alone, so a
    // later answer does not settle it again.
    EXPECT_EQ(log->registro(novo).GV("CodigoEventoAnterior").inteiro(), 0);
    auto& r = log->registro(anterior);
    if (caso.status == 0) {
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 3) << caso.evento << caso.sequencial;
      // An untouched record keeps its protocol; a replaced one loses it below.
      EXPECT_EQ(r.GV("Protocolo").texto(), "1.1.1");
    } else {
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), caso.status) << caso.evento << caso.sequencial;
      EXPECT_EQ(r.GV("Status").texto(), std::to_string(caso.status));
      // The new event's origin and code, so the two stay linked.
      EXPECT_EQ(r.GV("IDUnicoOrigem").texto(), "NOVO@" + novo);
      EXPECT_EQ(r.GV("Protocolo").texto(), "");
    }
  }
}

// Only one record exists, so code 17 leads nowhere. The new event's success stands all the same,
// and the missing one is reported as an error.
TEST_F(EventoAnterior, AnteriorQueFaltaEAvisado) {
  log->novo({{"Evento", kR2010},
             {"IDEvento", id(1)},
             {"Status", std::string("7")},
             {"CodigoEventoAnterior", 17},
             {"Operacao", 1},
             {"Sequencial", 1}});
  EXPECT_EQ(parser->getResultadoProcessamento(respostaConsulta(id(1), kSucesso)), trwsSucesso);
  EXPECT_EQ(registro.erros, std::vector<std::string>{"Retorno Reinf: Não foi encontrado Evento Anterior: 17"});
}

TEST_F(EventoAnterior, LayoutNaoConfirmadoRecusaAEscrita) {
  const std::string novo = preparar({kR2010, 1, 2, 1});
  // Puts the log on the new record, because copiarBuscaLog() copies the current one and
  // marcarEventoAnterior() then works from that copy.
  log->registro(novo);
  parser->copiarBuscaLog();
  setAceitarEstruturasNaoConfirmadas(false);
  EXPECT_ANY_THROW(parser->marcarEventoAnterior());
  // Restored before the checks, since the setting is global and would affect the tests that
  // follow.
  setAceitarEstruturasNaoConfirmadas(true);
  auto& r = log->registro(anterior);
  // The refusal must come before the first write: status and origin are both still those from
  // preparar().
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 3);
  EXPECT_EQ(r.GV("IDUnicoOrigem").texto(), "ORIGEM");
  // Accepted, the same copy settles it.
  parser->marcarEventoAnterior();
  EXPECT_EQ(log->registro(anterior).GV("StatusIDX").inteiro(), 1);
}

}  // namespace
