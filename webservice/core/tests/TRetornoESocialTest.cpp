/*
 * Tests with GoogleTest how the parser of eSocial's answers turns a reply to a batch send or a
 * batch query into a result status, changes to the event log and messages. A test creates records
 * in a log of its own, lists their codes with addArquivoNoLote, passes in XML built by the helpers
 * below, then checks the returned status, the records and the collected messages. Processing
 * answers go further: processarEvento is overridden to record what was read of an event. The
 * parser, the list and the messages live for a whole test, so tests that read several answers
 * clear them in between. The last fixture feeds the parser text produced by the real transport
 * class instead of handwritten XML.
 */
#include "webservice/core/TRetornoESocial.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "webservice/core/TRetornoEvento.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace {

namespace fs = std::filesystem;
using esocial_teste::LogESocial;
using esocial_teste::Registro;

// The parser's clock is set to this moment, so send and retry times can be compared with exact
// values. Times count in days: a tolerance of 1e-6 is under a tenth of a second, and 1.0 / 96.0 is
// 24 * 60 / 96 = 15 minutes.
const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
// Index by which the log and the parser know the event; retornarNomeDoEvento turns 11 into
// "S-1200".
const int kS1200 = 11;
const std::string kProtocolo = "1.2.202612.0000000000000000123";
// Closing text of a response saved for a retry. The 15 minutes it names must agree with the
// ProximoEnvio checked beside it.
const std::string kRepete = "\r\n>>>>>> VORN irá aguardar 15 minutos e tentar novamente. <<<<<<";

// What processarEvento saw of one event.
struct EventoLido {
  // Copies, not references, because the event object is cleared as soon as it has been recorded.
  std::string id, protocolo, recibo, s5000;
  int codigo;
  TipoRetornoWS status;
  std::vector<std::string> ocorrencias;
};

// The parser with each finished event recorded in place of its outcome in
// the log (which has tests of its own); a rejected one counts as an error
// of the batch, as the log's outcome does.
class RetornoTeste : public TRetornoESocial {
 public:
  using TRetornoESocial::TRetornoESocial;
  // The copy has to come before limpar, which empties the event for the next one. RetornoS5000 and
  // StatusDoEvento belong to the parser rather than to the event, so they are captured here too.
  void processarEvento() override {
    lidos.push_back({EventoAtual->getID(), EventoAtual->getProtocolo(), EventoAtual->getRecibo(), RetornoS5000,
                     EventoAtual->getCodigoResposta(), StatusDoEvento, EventoAtual->getOcorrencias()});
    // This count feeds the closing line of the batch, such as "Lote processado com 1 erro.";
    // without it a batch with rejected events would be reported as free of errors.
    if (StatusDoEvento == trwsErroNosDados) ++TotalErrosNoLote;
    EventoAtual->limpar();
  }
  // Code and status are exposed separately because they can disagree: occurrence 1012 changes the
  // code and leaves the status as it was.
  int codigoEnvio() const { return RetornoEnvio->getCodigoResposta(); }
  TipoRetornoWS statusEnvio() const { return StatusDoEnvio; }
  std::string idAtual() const { return EventoAtual->getID(); }
  // Grows with every event delivered and is not emptied by a new answer, so a test that counts
  // entries again must clear it first.
  std::vector<EventoLido> lidos;
};

// The namespace sits on the eSocial root, and elements in corpo without an xmlns of their own
// inherit it. Processing answers are wrapped in this same sending namespace, and the tests expect
// them to be accepted.
std::string envelope(const std::string& corpo) {
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><Resposta><Resultado><eSocial "
         "xmlns=\"http://www.esocial.gov.br/schema/lote/eventos/envio/retornoEnvio/v1_1_0\">" +
         corpo + "</eSocial></Resultado></Resposta></s:Body></s:Envelope>";
}

// The occurrences go inside the status element, and the caller supplies the enclosing ocorrencias
// tag, which lets a test place an element outside it. The protocol is present whatever the code,
// so a refusal such as 402 still carries one.
std::string respostaEnvio(int codigo, const std::string& ocorrencias = {}) {
  return envelope("<retornoEnvioLoteEventos><ideEmpregador><tpInsc>1</tpInsc><nrInsc>12345678</nrInsc>"
                  "</ideEmpregador><status><cdResposta>" +
                  std::to_string(codigo) + "</cdResposta><descResposta>Descrição " + std::to_string(codigo) +
                  "</descResposta>" + ocorrencias +
                  "</status><dadosRecepcaoLote><dhRecepcao>2026-12-15T10:29:00"
                  "</dhRecepcao><protocoloEnvio>" +
                  kProtocolo + "</protocoloEnvio></dadosRecepcaoLote></retornoEnvioLoteEventos>");
}

// Builds one item without its enclosing list. The texts are inserted unescaped, so they must
// already be valid as XML content.
std::string ocorrencia(const std::string& codigo, const std::string& descricao, const std::string& local) {
  return "<ocorrencia><codigo>" + codigo + "</codigo><descricao>" + descricao +
         "</descricao><tipo>1</tipo>"
         "<localizacao>" +
         local + "</localizacao></ocorrencia>";
}

// The parser over an event log of the test's own, as the send cycle hands
// it over, and the program's messages.
class ComParser {
 protected:
  // Order matters: the parser receives the address of log->ds, so the log has to exist before it.
  void preparar(const fs::path& pasta) {
    VARIAVEISGLOBAIS::DiretorioPrincipal = pasta.string() + "/";
    log = std::make_unique<LogESocial>(pasta);
    retorno = std::make_unique<RetornoTeste>(relogio);
    retorno->setDSLog(&log->ds);
  }
  // The parser goes first because it was given a pointer into the log. Doing this in TearDown also
  // closes the log while the temporary directory still exists: in RetornoESocial, dir is a member
  // of the derived class and would be destroyed before these base members.
  void encerrar() {
    retorno.reset();
    log.reset();
  }

  VARIAVEISGLOBAIS::ContextoPastas pastas;
  // Declared ahead of retorno, which is constructed with it, so that it is destroyed after the
  // parser.
  RelogioTeste relogio{kAgora};
  Registro mensagens;
  std::unique_ptr<LogESocial> log;
  std::unique_ptr<RetornoTeste> retorno;
};

class RetornoESocial : public ::testing::Test, protected ComParser {
 protected:
  void SetUp() override { preparar(dir.path()); }
  void TearDown() override { encerrar(); }

  // A sent event waiting for its answer.
  std::string evento(int indice = kS1200) {
    // The old values are there to be noticed: a field still reading "antigo" was not touched.
    // ProximoEnvio starts one day in the past, so a later value above kAgora proves that the event
    // was scheduled again.
    return log->novo({{"Evento", indice},
                      {"Empresa", 12},
                      {"Ambiente", 1},
                      {"Protocolo", std::string("antigo")},
                      {"ProximoEnvio", kAgora - 1},
                      {"Resposta", std::string("resposta antiga")}});
  }
  QWDataSource& registro(const std::string& codReg) { return log->registro(codReg); }

  vorn_test::TempDir dir{"retornoesocial"};
};

TEST_F(RetornoESocial, UmEnvioAceitoMarcaOsEventosDoLote) {
  // The third event is in the log but is not put in the batch; its protocol must stay "antigo",
  // which shows that marking follows the list and not the log's contents.
  const std::string a = evento(), b = evento(), fora = evento();
  retorno->addArquivoNoLote(a);
  retorno->addArquivoNoLote(b);
  EXPECT_EQ(retorno->getResultadoEnvio(respostaEnvio(201), "lote"), trwsSucesso);
  for (const auto& codReg : {a, b}) {
    auto& r = registro(codReg);
    EXPECT_EQ(r.GV("Protocolo").texto(), kProtocolo);
    EXPECT_EQ(r.GV("Recibo").texto(), "Aguardando");
    // Zero means that no further send is scheduled, while an error to be retried puts a time after
    // kAgora here.
    EXPECT_DOUBLE_EQ(r.GV("ProximoEnvio").real(), 0.0);
    EXPECT_NEAR(r.GV("HoraEnvio").real(), kAgora, 1e-6);
    EXPECT_EQ(r.GT("Resposta"), "");
  }
  EXPECT_EQ(registro(fora).GV("Protocolo").texto(), "antigo");
  // Two events were marked but one line is expected: success is reported per batch, not per event.
  EXPECT_EQ(mensagens.avisos, std::vector<std::string>{"Protocolo:" + kProtocolo + " atualizado com sucesso."});
  EXPECT_EQ(retorno->getNumeroProtocolo(), kProtocolo);
}

// An acceptance without the protocol the batch is queried by is an error:
// the stored protocol stays and the events go again.
TEST_F(RetornoESocial, UmEnvioAceitoSemProtocoloEErro) {
  const struct {
    const char* nome;
    std::string resposta;
  } casos[] = {
      {"sem protocolo", envelope("<retornoEnvioLoteEventos><status><cdResposta>201</cdResposta><descResposta>ok"
                                 "</descResposta></status></retornoEnvioLoteEventos>")},
      {"protocolo vazio",
       [] {
         // Only the text is removed, so the protocoloEnvio element is still present but empty. The
         // case above has no such element, and both must end the same way.
         std::string r = respostaEnvio(201);
         r.replace(r.find(kProtocolo), kProtocolo.size(), "");
         return r;
       }()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The parser serves both cases; without this, the second would also mark the record of the
    // first.
    retorno->clearEventosNoLote();
    const std::string a = evento();
    retorno->addArquivoNoLote(a);
    EXPECT_EQ(retorno->getResultadoEnvio(c.resposta, "lote"), trwsRepetir);
    auto& r = registro(a);
    EXPECT_EQ(r.GV("Protocolo").texto(), "antigo");
    EXPECT_NE(r.GV("Recibo").texto(), "Aguardando");
    EXPECT_GT(r.GV("ProximoEnvio").real(), kAgora);
    EXPECT_NE(r.GT("Resposta").find("sem protocolo de envio"), std::string::npos) << r.GT("Resposta");
  }
  // The messages are not cleared between the cases, so the total of 2 stands for one warning from
  // each.
  EXPECT_EQ(std::count(mensagens.avisos.begin(), mensagens.avisos.end(),
                       "Retorno do eSocial com código 201 sem protocolo de envio."),
            2);
}

// What makes an answer eSocial's is its namespace and its being a plain
// document: look-alike elements elsewhere, or a document type declaration,
// make an error answer and the events go again; nothing is read from it.
TEST_F(RetornoESocial, UmRetornoForaDoNamespaceOuComDoctypeEErro) {
  const std::string certo = respostaEnvio(201);
  auto trocar = [](std::string texto, const std::string& de, const std::string& para) {
    // Replaces the first occurrence. If de were missing, find would return npos and replace would
    // throw, so a change in the helpers' XML fails the test instead of silently sending the
    // unaltered answer.
    return texto.replace(texto.find(de), de.size(), para);
  };
  // Has to match the namespace written by envelope() character for character, since two of the
  // cases search for it.
  const std::string raizEnvio = "http://www.esocial.gov.br/schema/lote/eventos/envio/retornoEnvio/v1_1_0";
  // The cases are the same valid answer with one change apiece. The foreign namespace begins with
  // the genuine host name and goes on with more text, so a comparison that stopped at the end of
  // that name would wrongly accept it.
  const struct {
    const char* nome;
    std::string resposta;
    const char* aviso;  // empty: an acceptance
  } casos[] = {
      {"controle", certo, ""},
      {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE eSocial [<!ENTITY p \"" + kProtocolo + "\">]>" + certo,
       "Retorno do eSocial recusado: Documento XML com declaração de tipo (DOCTYPE) não é aceito."},
      {"namespace alheio", trocar(certo, raizEnvio, "http://www.esocial.gov.br.outro.net/schema"),
       "Retorno do eSocial com código 201 recusado: elemento cdResposta fora do namespace do eSocial "
       "(http://www.esocial.gov.br.outro.net/schema)."},
      {"sem namespace", trocar(certo, " xmlns=\"" + raizEnvio + "\"", ""),
       "Retorno do eSocial com código 201 recusado: elemento cdResposta fora do namespace do eSocial "
       "(sem namespace)."},
      {"protocolo alheio", trocar(certo, "<protocoloEnvio>", "<p:protocoloEnvio xmlns:p=\"urn:outro\">"),
       "Retorno do eSocial com código 201 recusado: elemento p:protocoloEnvio fora do namespace do eSocial "
       "(urn:outro)."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The warning is expected exactly once, so those of the previous case must be gone before
    // counting.
    mensagens.limpar();
    retorno->clearEventosNoLote();
    const std::string a = evento();
    retorno->addArquivoNoLote(a);
    auto& r = registro(a);
    // The control case shows that the unaltered answer is accepted, so the refusals of the others
    // come from the change made to them.
    if (!*c.aviso) {
      EXPECT_EQ(retorno->getResultadoEnvio(c.resposta, "lote"), trwsSucesso);
      EXPECT_EQ(r.GV("Protocolo").texto(), kProtocolo);
      continue;
    }
    EXPECT_EQ(retorno->getResultadoEnvio(c.resposta, "lote"), trwsRepetir);
    EXPECT_EQ(r.GV("Protocolo").texto(), "antigo");
    EXPECT_NE(r.GV("Recibo").texto(), "Aguardando");
    EXPECT_GT(r.GV("ProximoEnvio").real(), kAgora);
    EXPECT_EQ(mensagens.contar(c.aviso), 1) << ::testing::PrintToString(mensagens.avisos);
  }
}

// A record missing from the log no longer stops the marking: the events
// after it were accepted too and must not be sent a second time.
TEST_F(RetornoESocial, UmRegistroQueFaltaNoLogNaoImpedeOsOutros) {
  const std::string a = evento(), b = evento();
  // The unknown code stands between two good ones: had the marking stopped at it, b would not read
  // "Aguardando".
  for (const auto& codReg : {a, std::string("999"), b}) retorno->addArquivoNoLote(codReg);
  // Code 202 is an acceptance just as 201 is, and the missing record does not alter the result.
  EXPECT_EQ(retorno->getResultadoEnvio(respostaEnvio(202), ""), trwsSucesso);
  EXPECT_EQ(mensagens.erros, std::vector<std::string>{"Retorno eSocial: Erro buscando Log de Envio."});
  for (const auto& codReg : {a, b}) EXPECT_EQ(registro(codReg).GV("Recibo").texto(), "Aguardando") << codReg;
  EXPECT_EQ(mensagens.contar("Protocolo:" + kProtocolo + " atualizado com sucesso."), 1);

  // The record's fixed fields keep 49 characters of a longer protocol.
  const std::string longo(60, '7');
  std::string resposta = respostaEnvio(201);
  resposta.replace(resposta.find(kProtocolo), kProtocolo.size(), longo);
  retorno->clearEventosNoLote();
  retorno->addArquivoNoLote(a);
  EXPECT_EQ(retorno->getResultadoEnvio(resposta, ""), trwsSucesso);
  EXPECT_EQ(registro(a).GV("Protocolo").texto(), longo.substr(0, 49));

  // None found: no success line.
  mensagens.limpar();
  retorno->clearEventosNoLote();
  retorno->addArquivoNoLote("998");
  // The status describes eSocial's answer, not the marking, so it is still a success although no
  // record was found.
  EXPECT_EQ(retorno->getResultadoEnvio(respostaEnvio(201), ""), trwsSucesso);
  EXPECT_EQ(mensagens.erros.size(), 1u);
  EXPECT_TRUE(mensagens.avisos.empty());
}

TEST_F(RetornoESocial, UmLoteRecusadoGravaOErroEmCadaEvento) {
  const std::string a = evento(), b = evento();
  retorno->addArquivoNoLote(a);
  retorno->addArquivoNoLote(b);
  // Two occurrences, to show that both are written into the response and in the order received.
  const std::string ocorrencias = "<ocorrencias>" + ocorrencia("140", "Grupo inválido", "/eSocial/envioLoteEventos") +
                                  ocorrencia("141", "Outro erro", "/eSocial") + "</ocorrencias>";
  EXPECT_EQ(retorno->getResultadoEnvio(respostaEnvio(402, ocorrencias), ""), trwsErroNosDados);
  // The stored text is built in this order: the event's name, the code and description of the
  // batch, the occurrences, and last the complement that tells where in the program to look.
  const std::string esperado =
      "Erro no envio do Evento S-1200\r\nRetorno do servidor do e-Social:\r\nCódigo Erro: 402\r\n"
      "Descrição Erro: Descrição 402\r\nCódigo: 140\r\nOcorrência: Grupo inválido\r\n"
      "Localização: /eSocial/envioLoteEventos\r\nCódigo: 141\r\nOcorrência: Outro erro\r\nLocalização: /eSocial\r\n" +
      retorno->retornarComplementoDoErro(kS1200);
  for (const auto& codReg : {a, b}) {
    auto& r = registro(codReg);
    // StatusIDX is 2 when the data were refused and 4 when the event is to be sent again; the
    // tests below rely on this pair.
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 2);
    EXPECT_EQ(r.GT("Resposta"), esperado);
    // A refusal empties the protocol, whereas an acceptance without a protocol leaves the stored
    // one in place.
    EXPECT_EQ(r.GV("Protocolo").texto(), "");
  }
  // Unlike the single success line, an error is reported once per event, hence two equal messages.
  EXPECT_EQ(mensagens.erros, std::vector<std::string>(2, "Lote WS: " + esperado));
}

TEST_F(RetornoESocial, UmaFalhaSoapRepeteCadaEventoEmQuinzeMinutos) {
  const std::string a = evento(), b = evento();
  retorno->addArquivoNoLote(a);
  retorno->addArquivoNoLote(b);
  const std::string falha =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><faultcode>s:Client"
      "</faultcode><faultstring xml:lang=\"pt-BR\">Erro interno</faultstring></s:Fault></s:Body></s:Envelope>";
  EXPECT_EQ(retorno->getResultadoEnvio(falha, ""), trwsRepetir);
  // A fault is worded differently from a refusal: "Código do Erro" and "Erro" here, "Código Erro"
  // and "Descrição Erro" for an answer with cdResposta.
  const std::string texto = "Retorno do servidor do e-Social:\r\nCódigo do Erro: s:Client\r\nErro: Erro interno\r\n";
  // The first is saved as a send error; the second with what that save
  // returned, a retry.
  const std::pair<std::string, std::string> casos[] = {
      {a, "Erro no processamento do Evento S-1200\r\n" + texto +
              "\r\nOs servidores do e-Social não estão respondendo adequadamente." + kRepete},
      {b, texto + kRepete},
  };
  // The texts differ but the effect must not: both records get status 4 and a new send 15 minutes
  // after kAgora.
  for (const auto& [codReg, resposta] : casos) {
    auto& r = registro(codReg);
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 4);
    EXPECT_NEAR(r.GV("ProximoEnvio").real(), kAgora + 1.0 / 96.0, 1e-6);
    EXPECT_EQ(r.GT("Resposta"), resposta);
  }
}

TEST_F(RetornoESocial, OCodigo1012DaAoEnvioOCodigo201SemMudarOStatus) {
  const std::string a = evento();
  retorno->addArquivoNoLote(a);
  const auto resultado = retorno->getResultadoEnvio(
      respostaEnvio(401, "<ocorrencias>" + ocorrencia("1012", "Aviso", "x") + "</ocorrencias>"), "");
  // The answer said 401; the occurrence with code 1012 replaced it with 201.
  EXPECT_EQ(retorno->codigoEnvio(), 201);
  EXPECT_EQ(retorno->statusEnvio(), trwsErroNosDados);
  // The result follows the status and not the replaced code, so the event is still saved as
  // refused, with StatusIDX 2.
  EXPECT_EQ(resultado, trwsErroNosDados);
  EXPECT_EQ(registro(a).GV("StatusIDX").inteiro(), 2);
  // Outside the occurrences the element means nothing (an element outside
  // the answer's namespace would refuse the whole answer).
  retorno->getResultadoEnvio(respostaEnvio(401, "<codigo>1012</codigo>"), "");
  // Reading 401 again also shows that the 201 set by the previous answer does not carry over.
  EXPECT_EQ(retorno->codigoEnvio(), 401);
}

TEST_F(RetornoESocial, SemRegistroNaListaOErroVaiParaOAtual) {
  // This event is created but not listed. With an empty list, the error is written to the record
  // the log is standing on, which is the one just created.
  const std::string atual = evento();
  // A bare fault without an envelope, the form the transport gives when the connection is refused,
  // as the last test checks.
  const std::string falha = "<faultcode>0</faultcode><faultstring>Falha</faultstring>";
  EXPECT_EQ(retorno->getResultadoEnvio(falha, ""), trwsRepetir);
  EXPECT_EQ(registro(atual).GV("StatusIDX").inteiro(), 4);

  // A listed record the log lacks ends the marking as a send error.
  retorno->clearEventosNoLote();
  // The missing code comes first on purpose. An acceptance skips a missing record and goes on; a
  // refusal stops there, and the result becomes trwsErroDeEnvio instead of the trwsErroNosDados
  // that 402 otherwise gives.
  retorno->addArquivoNoLote("777");
  retorno->addArquivoNoLote(atual);
  mensagens.limpar();
  EXPECT_EQ(retorno->getResultadoEnvio(respostaEnvio(402), ""), trwsErroDeEnvio);
  EXPECT_EQ(mensagens.erros, std::vector<std::string>{"Retorno eSocial: Erro buscando evento pelo CodReg:777"});
}

TEST_F(RetornoESocial, OTempoEstimadoDeUmLoteEmProcessamento) {
  // A text that is not a number and an absent element both give 1 second. The valid 30 comes
  // first, so a value left over from the previous answer would make the next case fail.
  const std::pair<const char*, int> casos[] = {{"30", 30}, {"abc", 1}, {"", 1}};
  for (const auto& [tempo, segundos] : casos) {
    // An empty tempo leaves the element out altogether instead of writing it empty.
    const std::string estimativa =
        *tempo ? std::string("<tempoEstimadoConclusao>") + tempo + "</tempoEstimadoConclusao>" : "";
    const std::string xml =
        envelope("<retornoProcessamentoLoteEventos><status><cdResposta>101</cdResposta><descResposta>Lote aguardando "
                 "processamento</descResposta>" +
                 estimativa + "</status></retornoProcessamentoLoteEventos>");
    EXPECT_EQ(retorno->getResultadoProcessamento(xml), trwsAguardando) << tempo;
    EXPECT_EQ(retorno->getSegundosParaConclusao(), segundos) << tempo;
  }
  // A batch that is still waiting is a normal state and produces no warning.
  EXPECT_TRUE(mensagens.avisos.empty());
}

// The receipt ends in the three characters after "ID", so ID001 gives 1.1.000000000001 and a
// mix-up between events would show. An id shorter than two characters would make substr throw.
// What comes in extra lands after the event's own answer but inside its evento element, where the
// totals are read.
std::string eventoProcessado(const std::string& id, int codigo, const std::string& extra = {}) {
  return "<evento Id=\"" + id + "\"><retornoEvento><eSocial><retornoEvento Id=\"" + id +
         "\"><recepcao><tpAmb>2</tpAmb><dhRecepcao>2026-12-15T10:29:30</dhRecepcao>"
         "<protocoloEnvioLote>" +
         kProtocolo + "</protocoloEnvioLote></recepcao><processamento><cdResposta>" + std::to_string(codigo) +
         "</cdResposta><descResposta>Resposta " + std::to_string(codigo) +
         "</descResposta></processamento><recibo><nrRecibo>1.1.000000000" + id.substr(2, 3) +
         "</nrRecibo></recibo></retornoEvento></eSocial></retornoEvento>" + extra + "</evento>";
}

// The batch's own 201 says that it was processed, not that its events were accepted; their codes
// are inside eventos.
std::string loteProcessado(const std::string& eventos) {
  return envelope("<retornoProcessamentoLoteEventos><status><cdResposta>201</cdResposta><descResposta>Lote "
                  "processado</descResposta></status><dadosRecepcaoLote><dhRecepcao>2026-12-15T10:29:00"
                  "</dhRecepcao><protocoloEnvio>" +
                  kProtocolo +
                  "</protocoloEnvio></dadosRecepcaoLote>"
                  "<retornoEventos>" +
                  eventos + "</retornoEventos></retornoProcessamentoLoteEventos>");
}

TEST_F(RetornoESocial, CadaEventoProcessadoEEntregueComOSeuResultado) {
  const std::string xml =
      loteProcessado(eventoProcessado("ID001", 201) + eventoProcessado("ID002", 401) + eventoProcessado("ID003", 202));
  // One rejected event among three is enough to make the result of the whole batch an error, even
  // though the batch's code is 201.
  EXPECT_EQ(retorno->getResultadoProcessamento(xml), trwsErroNosDados);
  ASSERT_EQ(retorno->lidos.size(), 3u);
  const std::tuple<const char*, int, TipoRetornoWS> esperados[] = {
      {"ID001", 201, trwsSucesso}, {"ID002", 401, trwsErroNosDados}, {"ID003", 202, trwsSucesso}};
  for (size_t i = 0; i < 3; ++i) {
    const auto& [id, codigo, status] = esperados[i];
    EXPECT_EQ(retorno->lidos[i].id, id);
    EXPECT_EQ(retorno->lidos[i].codigo, codigo);
    EXPECT_EQ(retorno->lidos[i].status, status) << id;
    EXPECT_EQ(retorno->lidos[i].protocolo, kProtocolo);
    EXPECT_EQ(retorno->lidos[i].recibo, "1.1.000000000" + std::string(id).substr(2, 3));
  }
  // The log's outcome clears the event after each.
  EXPECT_EQ(retorno->idAtual(), "");
  EXPECT_EQ(mensagens.avisos, std::vector<std::string>{"Lote processado com 1 erro."});

  mensagens.limpar();
  // The batch before this one had an error, so "sem erros" also proves that the count starts again
  // with each answer. The three batches together cover the wordings for one, zero and two errors.
  EXPECT_EQ(retorno->getResultadoProcessamento(loteProcessado(eventoProcessado("ID004", 201))), trwsSucesso);
  EXPECT_EQ(mensagens.avisos, std::vector<std::string>{"Lote processado sem erros."});
  mensagens.limpar();
  EXPECT_EQ(retorno->getResultadoProcessamento(
                loteProcessado(eventoProcessado("ID005", 401) + eventoProcessado("ID006", 402))),
            trwsErroNosDados);
  EXPECT_EQ(mensagens.avisos, std::vector<std::string>{"Lote processado com 2 erros."});
}

// A processing answer that is not eSocial's gives none of its events an
// outcome: the batch is asked again.
TEST_F(RetornoESocial, UmProcessamentoForaDoNamespaceOuComDoctypeNaoEntregaEventos) {
  const std::string certo = loteProcessado(eventoProcessado("ID001", 201));
  auto trocar = [](std::string texto, const std::string& de, const std::string& para) {
    return texto.replace(texto.find(de), de.size(), para);
  };
  // In the second case the batch's status is genuine and the foreign namespace begins inside the
  // event, so the check has to reach the nested answer too.
  const struct {
    const char* nome;
    std::string resposta;
  } casos[] = {
      {"doctype", "<!DOCTYPE x>" + certo},
      {"evento alheio", trocar(certo, "<eSocial><retornoEvento", "<eSocial xmlns=\"urn:outro\"><retornoEvento")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    retorno->clearEventosNoLote();
    const std::string a = evento();
    retorno->addArquivoNoLote(a);
    // Emptied so that the check below can only see events delivered by this answer.
    retorno->lidos.clear();
    EXPECT_EQ(retorno->getResultadoProcessamento(c.resposta), trwsRepetir);
    EXPECT_TRUE(retorno->lidos.empty());
    // The refusal is saved in the listed event as a retry, with the reason in its response,
    // although the answer was to a query and not to a send.
    EXPECT_EQ(registro(a).GV("StatusIDX").inteiro(), 4);
    EXPECT_NE(registro(a).GT("Resposta").find("recusado"), std::string::npos) << registro(a).GT("Resposta");
  }
  // The same parser then accepts the unaltered answer, so a refusal leaves nothing behind that
  // blocks the next reading.
  retorno->lidos.clear();
  EXPECT_EQ(retorno->getResultadoProcessamento(certo), trwsSucesso);
  EXPECT_EQ(retorno->lidos.size(), 1u);
}

TEST_F(RetornoESocial, OsTotalizadoresSaoCopiadosComoMarcas) {
  // Marks the point where the copying of totals ends; the signature itself must not appear in the
  // copy.
  const std::string assinatura =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"\"/></SignedInfo>"
      "<SignatureValue>abc</SignatureValue></Signature>";
  const std::string totais =
      "<tot tipo=\"S5001\"><eSocial xmlns=\"http://www.esocial.gov.br/schema/evt/evtBasesTrab/v_S_01_02_00\">"
      "<evtBasesTrab Id=\"X\" outro=\"y\"><ideEvento><nrRecArqBase>9"
      "</nrRecArqBase></ideEvento><infoCp><ideEstabLot tpInsc=\"1\"><vrBcCp>1.234,56 &amp; 7</vrBcCp>"
      "<vazio/></ideEstabLot></infoCp></evtBasesTrab>" +
      assinatura + "</eSocial></tot>";
  ASSERT_EQ(retorno->getResultadoProcessamento(loteProcessado(eventoProcessado("ID001", 201, totais))), trwsSucesso);
  ASSERT_EQ(retorno->lidos.size(), 1u);
  // The copy is rebuilt from what was read, not cut out of the source. Id is the one attribute
  // kept, so outro and tpInsc disappear; the escaped ampersand comes out as a bare &, and the
  // empty vazio becomes an opening and a closing tag. The tot and eSocial wrappers are left out.
  EXPECT_EQ(retorno->lidos[0].s5000,
            "<evtBasesTrab Id=\"X\"><ideEvento><nrRecArqBase>9</nrRecArqBase></ideEvento><infoCp><ideEstabLot>"
            "<vrBcCp>1.234,56 & 7</vrBcCp><vazio></vazio></ideEstabLot></infoCp></evtBasesTrab>");
  // nrRecArqBase inside the event's answer is its receipt, the last read.
  EXPECT_EQ(retorno->lidos[0].recibo, "9");

  // The FGTS bases run on to the next signature, whose name is compared
  // exactly; each event starts afresh.
  const std::string fgts = "<tot><evtBasesFGTS Id=\"F\"><a>1</a></evtBasesFGTS><signature>s</signature><b>2</b>" +
                           assinatura + "<c>3</c></tot>";
  retorno->lidos.clear();
  retorno->getResultadoProcessamento(
      loteProcessado(eventoProcessado("ID001", 201, fgts) + eventoProcessado("ID002", 201)));
  ASSERT_EQ(retorno->lidos.size(), 2u);
  // The lowercase signature is copied like any other element, and b after it as well; the real
  // Signature ends the copy, so c is missing.
  EXPECT_EQ(retorno->lidos[0].s5000, "<evtBasesFGTS Id=\"F\"><a>1</a></evtBasesFGTS><signature>s</signature><b>2</b>");
  // The second event brought no totals, and must not inherit those of the first.
  EXPECT_EQ(retorno->lidos[1].s5000, "");
}

TEST_F(RetornoESocial, ComplementoDoErroPorEvento) {
  const std::string id = evento(24);
  auto& r = registro(id);
  r.Edit();
  // The numbers are taken from inside this identifier: 0003 after the first three letters gives
  // establishment 3, and 000127 after XYZ gives employee 127. The final Q is ignored.
  r.SV("IDUnicoOrigem", std::string("ABC0003XYZ000127Q"));
  r.Post();
  EXPECT_EQ(retorno->retornarComplementoDoErro(24),
            "\nOpção no DPQW: Cadastro de Funcionários (exceto Estagiários e Dirigentes Sindicais)"
            "\r\nEstabelecimento: 3 Código do Funcionário: 127");
  r.Edit();
  // With letters where digits belong, the establishment falls back to 1 and the employee to 0
  // instead of failing.
  r.SV("IDUnicoOrigem", std::string("ABCxxxxXYZyyyyyy"));
  r.Post();
  EXPECT_TRUE(retorno->retornarComplementoDoErro(24).ends_with("\r\nEstabelecimento: 1 Código do Funcionário: 0"));

  // Index 0 is a valid event, not a sign that none was given.
  EXPECT_EQ(retorno->retornarComplementoDoErro(0), "\nOpção no DPQW: Cadastro de Empresas");
  EXPECT_EQ(retorno->retornarComplementoDoErro(14), retorno->retornarComplementoDoErro(11));
  EXPECT_EQ(retorno->retornarComplementoDoErro(19), "");
  // Checked before the unknown index is tried: 19 is a known event with nothing to add, so its
  // empty text must not open a message box. An index without a case, such as 5, gives the notice
  // both as its text and in a box.
  EXPECT_TRUE(mensagens.caixas.empty());
  EXPECT_EQ(retorno->retornarComplementoDoErro(5), "\nFaltando retornarComplementoDoErro() para Evento = 5");
  EXPECT_EQ(mensagens.caixas, std::vector<std::string>{"Faltando retornarComplementoDoErro() para Evento = 5"});
  EXPECT_EQ(retorno->retornarNomeDoEvento(kS1200), "S-1200");
  EXPECT_EQ(retorno->retornarNomeDoServico(), "e-Social");
}

TEST_F(RetornoESocial, UmProcessamentoComFalhaRepeteOsEventos) {
  const std::string a = evento();
  retorno->addArquivoNoLote(a);
  const std::string xml =
      envelope("<retornoProcessamentoLoteEventos><status><cdResposta>301</cdResposta><descResposta>Erro servidor"
               "</descResposta></status></retornoProcessamentoLoteEventos>");
  // Code 301 leads to a retry, while 401 and 402 count as errors in the data that sending again
  // would not cure.
  EXPECT_EQ(retorno->getResultadoProcessamento(xml), trwsRepetir);
  EXPECT_EQ(registro(a).GV("StatusIDX").inteiro(), 4);
  EXPECT_NE(registro(a).GT("Resposta").find("Código Erro: 301\r\nDescrição Erro: Erro servidor\r\n"),
            std::string::npos);
}

// ---- What the transport hands over when the exchange fails --------------------

class RetornoESocialNet : public ws_teste::ServidorWSTeste, protected ComParser {
 protected:
  void SetUp() override {
    // The directory passed to preparar comes from the server fixture here, as ComParser has none
    // of its own.
    ServidorWSTeste::SetUp();
    preparar(dir.path());
  }
  void TearDown() override { encerrar(); }
};

TEST_F(RetornoESocialNet, FalhasDoTransporteViramRepeticao) {
  const std::string caminho = "/servicos/empregador/enviarloteeventos/WsEnviarLoteEventos.svc";
  // A foreign page with unclosed tags, and a host that refuses the connection.
  restrita->answer("POST", caminho, 200, "<html><body><p>Servidor em manutenção<br><p>Tente depois</body>");
  std::string pagina = conexao(true)->enviarXML(true, "<lote/>", arquivo("lote1.xml").string());
  escreverConf(1, 0);
  // A new connection is requested after the configuration was rewritten, so this send meets the
  // refusing host and not the page answered above.
  std::string recusada = conexao(true)->enviarXML(true, "<lote/>", arquivo("lote2.xml").string());
  // These two checks are on the transport's text, before the parser sees it. If it did not report
  // the failures in this form, the rest of the test would be exercising something else, so it
  // stops here.
  ASSERT_NE(pagina.find("erro desconhecido"), std::string::npos) << pagina;
  ASSERT_NE(recusada.find("<faultcode>0</faultcode>"), std::string::npos) << recusada;

  for (const auto& resposta : {pagina, recusada}) {
    const std::string a = log->novo({{"Evento", kS1200}, {"Empresa", 12}, {"Ambiente", 1}});
    const std::string b = log->novo({{"Evento", kS1200}, {"Empresa", 12}, {"Ambiente", 1}});
    // Both answers go through one parser, and the records of the first must not be marked again by
    // the second.
    retorno->clearEventosNoLote();
    retorno->addArquivoNoLote(a);
    retorno->addArquivoNoLote(b);
    EXPECT_EQ(retorno->getResultadoEnvio(resposta, ""), trwsRepetir) << resposta;
    for (const auto& codReg : {a, b}) {
      auto& r = log->registro(codReg);
      EXPECT_EQ(r.GV("StatusIDX").inteiro(), 4);
      EXPECT_NEAR(r.GV("ProximoEnvio").real(), kAgora + 1.0 / 96.0, 1e-6);
      // Only the ending is compared, because the first record's text opens with the event's name
      // and the second's does not, as in the SOAP fault test.
      EXPECT_TRUE(r.GT("Resposta").ends_with(kRepete));
    }
  }
}

}  // namespace
