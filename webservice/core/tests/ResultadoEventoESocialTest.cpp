/*
 * Feeds hand-written eSocial batch answers to the answer parser and checks what it leaves in an
 * event log kept in a temporary folder. A test writes waiting events with `evento`, joins
 * per-event XML into a batch, passes it through `processar` and reads the records again with
 * `registro`. Returned result, records, saved files and captured messages are compared with
 * expected values. The parser is given the same log cursor the tests use, so the helpers release
 * its files after writing and after parsing. A settable clock and a replaced closing comparison
 * keep the outcome independent of the day and of other data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/files/FileNames.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoESocial.h"
#include "webservice/core/tests/LogESocialTeste.h"

namespace {

namespace fs = std::filesystem;
using esocial_teste::Campos;
using esocial_teste::LogESocial;
using esocial_teste::Registro;

// The clock's starting time. HoraRecibo is compared with it for exact equality, so a test that
// moves the clock before parsing must expect the moved time instead.
const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
// Written both in the waiting records and in the answers, so an event and its reply carry the same
// protocol.
const std::string kProtocolo = "1.2.202612.0000000000000000123";
// What eSocial computed from a payroll event: the comparison has work.
const std::string kTotais = "<tot tipo=\"S5001\"><eSocial><evtBasesTrab "
                            "Id=\"X\"><a>1</a></evtBasesTrab></eSocial></tot>";

// The parser with the closing comparison answering as the test says.
class ParserTeste : public TRetornoESocial {
 public:
  using TRetornoESocial::TRetornoESocial;
  // Ignores its arguments and answers with the flag: true stands for totals that agree, false for
  // a difference. Tests can thus reach both outcomes without real payroll data behind the totals.
  bool compararFechamento(int, int, const std::string&, const std::string&, const std::string&) override {
    return fecha;
  }
  bool fecha = true;
};

std::string envelope(const std::string& corpo) {
  return "<s:Envelope "
         "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/"
         "\"><s:Body><eSocial "
         "xmlns=\"http://www.esocial.gov.br/schema/lote/eventos/envio/retornoProcessamento/v1_3_0\">" +
         corpo + "</eSocial></s:Body></s:Envelope>";
}

// Builds one event's reply. The receipt ends in the event id, so ID001 gets 1.1.0000ID001 and a
// test can derive the expected receipt from IDEvento alone. Occurrence 77 is present whatever the
// code, which lets the tests show that a 201 keeps it out of Resposta while 202 and 401 list it.
// `extra` lands beside the inner reply, inside the same evento element, where the totals go.
std::string eventoProcessado(const std::string& id, int codigo, const std::string& extra = {}) {
  return "<evento Id=\"" + id + "\"><retornoEvento><eSocial><retornoEvento Id=\"" + id +
         "\"><recepcao><tpAmb>2</tpAmb><dhRecepcao>2026-12-15T10:29:30</"
         "dhRecepcao><protocoloEnvioLote>" +
         kProtocolo + "</protocoloEnvioLote></recepcao><processamento><cdResposta>" + std::to_string(codigo) +
         "</cdResposta><descResposta>Resposta " + std::to_string(codigo) +
         "</descResposta><ocorrencias><ocorrencia><codigo>77</"
         "codigo><descricao>Aviso</descricao>"
         "<localizacao>L</localizacao></ocorrencia></ocorrencias></"
         "processamento><recibo><nrRecibo>1.1.0000" +
         id + "</nrRecibo></recibo></retornoEvento></eSocial></retornoEvento>" + extra + "</evento>";
}

// The batch's own status is 201 even when an event inside is rejected, so an error result from
// `processar` has to come from the events and not from the batch header.
std::string loteProcessado(const std::string& eventos) {
  return envelope("<retornoProcessamentoLoteEventos><status><cdResposta>201</"
                  "cdResposta><descResposta>Lote "
                  "processado</descResposta></status><retornoEventos>" +
                  eventos + "</retornoEventos></retornoProcessamentoLoteEventos>");
}

// The answer's lines of an event built by eventoProcessado.
std::string linhas(int codigo) {
  // The expected text ends in a line break. A caller that has nothing after it must cut the last
  // two characters, as the stored memo drops them.
  const std::string c = std::to_string(codigo);
  return "Código Erro: " + c + "\r\nDescrição Erro: Resposta " + c +
         "\r\nCódigo: 77\r\nOcorrência: Aviso\r\nLocalização: L\r\n";
}

// Holds one log, one parser and their surroundings for each test. Member order matters: `pastas`
// is constructed before the constructor body changes the globals and is destroyed last, and the
// folder outlives the log kept inside it.
class ResultadoEventoESocial : public ::testing::Test {
 protected:
  ResultadoEventoESocial() {
    // The globals are set before the log and the parser are created. Company 12 is also the
    // Empresa of each record made by `evento` and of the error record the parser adds.
    VARIAVEISGLOBAIS::DiretorioPrincipal = dir.pathWithSlash();
    VARIAVEISGLOBAIS::CodigoEmpresa = 12;
    log = std::make_unique<LogESocial>(dir.path());
    // Files held only while the cursor works, so the parser's own cursor
    // can open them.
    log->ds.SetControles(true);
    log->ds.CloseInterno();
    parser = std::make_unique<ParserTeste>(relogio);
    parser->setDSLog(&log->ds);
  }
  // The parser was handed a raw pointer to the log's cursor, so it is destroyed before the log
  // that owns that cursor.
  ~ResultadoEventoESocial() override {
    parser.reset();
    log.reset();
  }

  // An event of company 12 waiting for its processing result; its CodReg.
  std::string evento(const std::string& codigo, const std::string& id, Campos outros = {}) {
    const int indice = getIndiceEventoEsocial(codigo);
    // Receipt "Aguardando" together with the protocol makes the record one that waits for its
    // result. ProximoEnvio starts a day ahead so that a successful answer, which clears it to 0,
    // leaves a visible change.
    Campos campos{{"Evento", indice},
                  {"EventoIDX", indice},
                  {"Empresa", 12},
                  {"Ambiente", 1},
                  {"IDEvento", id},
                  {"IDUnicoOrigem", "ORIGEM-" + id},
                  {"OpcaoOrigem", std::string("INI")},
                  {"Protocolo", kProtocolo},
                  {"Recibo", std::string("Aguardando")},
                  {"ProximoEnvio", kAgora + 1}};
    // Appended behind the defaults, so a field given twice ends with the caller's value. The
    // exclusion test relies on this to replace IDUnicoOrigem and Recibo.
    campos.insert(campos.end(), outros.begin(), outros.end());
    const std::string codReg = log->novo(campos);
    // The view works on a plain byte buffer, so the record is copied into a vector that stays
    // alive for the whole call.
    std::vector<unsigned char> r(log->ds.BufferRegistro().begin(), log->ds.BufferRegistro().end());
    getArquivoXmlEsocial(VistaESOCLOG(r));
    log->ds.CloseInterno();
    return codReg;
  }
  QWDataSource& registro(const std::string& codReg) { return log->registro(codReg); }
  // Returns a copy, which keeps the old bytes for a later comparison after the record has been
  // read again or changed.
  std::vector<uint8_t> bytes(const std::string& codReg) { return registro(codReg).BufferRegistro(); }
  TipoRetornoWS processar(const std::string& eventos) {
    const TipoRetornoWS r = parser->getResultadoProcessamento(loteProcessado(eventos));
    log->ds.CloseInterno();
    return r;
  }

  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vorn_test::TempDir dir{"resultadoesocial"};
  RelogioTeste relogio{kAgora};
  Registro mensagens;
  std::unique_ptr<LogESocial> log;
  std::unique_ptr<ParserTeste> parser;
};

// Three accepted events take three different texts: a 201 with agreeing totals, a 202 with
// warnings and the S-1295. All of them end with status 3, their receipt stored and the next-send
// time cleared.
TEST_F(ResultadoEventoESocial, EventosProcessadosComSucesso) {
  const std::string s1200 = evento("1200", "ID001");
  const std::string s1210 = evento("1210", "ID002");
  const std::string s1295 = evento("1295", "ID003");
  EXPECT_EQ(processar(eventoProcessado("ID001", 201, kTotais) + eventoProcessado("ID002", 202) +
                      eventoProcessado("ID003", 201)),
            trwsSucesso);
  for (const auto& codReg : {s1200, s1210, s1295}) {
    QWDataSource& r = registro(codReg);
    SCOPED_TRACE(r.GT("IDEvento"));
    EXPECT_EQ(r.GV("Status").inteiro(), 3);
    // Status and StatusIDX hold the same value in two fields, and selection by index would miss a
    // record where just one of them moved, so both are checked.
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 3);
    EXPECT_EQ(r.GT("Protocolo"), kProtocolo);
    EXPECT_EQ(r.GT("Recibo"), "1.1.0000" + r.GT("IDEvento"));
    EXPECT_EQ(r.GV("HoraRecibo").real(), kAgora);
    EXPECT_EQ(r.GV("ProximoEnvio").real(), 0.0);
    EXPECT_EQ(r.GV("Fechamento12001210").inteiro(), 0);
  }
  EXPECT_EQ(registro(s1200).GT("Resposta"), "Evento S-1200 processado com sucesso.");
  // The memo keeps no final line break.
  const std::string advertencias = "Evento S-1210 processado com advertências.\r\n" + linhas(202);
  EXPECT_EQ(registro(s1210).GT("Resposta"), advertencias.substr(0, advertencias.size() - 2));
  // The S-1295 gets the batch's sentence where the other events get one naming themselves.
  EXPECT_EQ(registro(s1295).GT("Resposta"), "Lote processado com sucesso.");
  // The warnings of the 202 stay in its record; the batch reports a single line and counts no
  // error.
  EXPECT_EQ(mensagens.avisos, std::vector<std::string>{"Lote processado sem erros."});
  EXPECT_TRUE(mensagens.erros.empty());
}

// The same failed comparison weighs differently by event type. The S-1200 stays accepted at status
// 3, with Fechamento12001210 raised to 1 and a notice; the S-2200 falls to status 2 and is
// reported as an error. The batch result is still success, since both codes were 201.
TEST_F(ResultadoEventoESocial, TotalizadoresComDiferencas) {
  parser->fecha = false;
  const std::string s1200 = evento("1200", "ID001");
  const std::string s2200 = evento("2200", "ID002");
  EXPECT_EQ(processar(eventoProcessado("ID001", 201, kTotais) + eventoProcessado("ID002", 201, kTotais)), trwsSucesso);
  QWDataSource& r = registro(s1200);
  EXPECT_EQ(r.GV("Status").inteiro(), 3);
  EXPECT_EQ(r.GV("Fechamento12001210").inteiro(), 1);
  EXPECT_EQ(r.GT("Resposta"), "Evento S-1200 processado com diferença(s).");
  EXPECT_EQ(registro(s2200).GV("Status").inteiro(), 2);
  EXPECT_EQ(registro(s2200).GV("StatusIDX").inteiro(), 2);
  EXPECT_EQ(mensagens.avisos,
            (std::vector<std::string>{"Evento S-1200 processado com diferença(s).", "Lote processado sem erros."}));
  // The event in error goes to its period's panel row; this one has none.
  EXPECT_EQ(mensagens.erros, (std::vector<std::string>{"Retorno eSocial: Evento S-2200 processado com diferença(s).",
                                                       "Retorno eSocial: Erro atualizando Fechamento e Controle. "
                                                       "MesAnoBusca zerado."}));
}

// One 401 between two accepted events is enough to turn the whole result into trwsErroNosDados,
// while the count in the message names just that one.
TEST_F(ResultadoEventoESocial, UmEventoRejeitadoNoLote) {
  evento("1200", "ID001");
  const std::string rejeitado = evento("1200", "ID002");
  evento("1200", "ID003");
  EXPECT_EQ(processar(eventoProcessado("ID001", 201) + eventoProcessado("ID002", 401) + eventoProcessado("ID003", 201)),
            trwsErroNosDados);
  QWDataSource& r = registro(rejeitado);
  EXPECT_EQ(r.GV("Status").inteiro(), 2);
  EXPECT_EQ(r.GV("Fechamento12001210").inteiro(), 1);
  // The tail is taken from the parser's own method, so this fixes where the complement stands in
  // the text and not how it is worded.
  EXPECT_EQ(r.GT("Resposta"), "Erro no envio do Evento S-1200\r\nEvento S-1200 processado com erros." + linhas(401) +
                                  parser->retornarComplementoDoErro(getIndiceEventoEsocial("1200")));
  EXPECT_EQ(mensagens.contar("Lote processado com 1 erro."), 1);
}

// Two S-3000 events are accepted with 201, but one points to a record that exists and the other to
// code 999, which does not. The first marks its target as excluded; the second ends in error in
// spite of its 201, and that makes the batch result an error.
TEST_F(ResultadoEventoESocial, UmaExclusaoMarcaORegistroExcluido) {
  const std::string origem = evento("1200", "ID001", {{"Recibo", std::string("1.1.9")}, {"Status", 3}});
  // CodRegOrigem is numeric while `evento` returns the code as text, hence the conversion. The
  // "(Exclusão)" suffix is what later becomes "(Excluído)" on the excluded record.
  const std::string exclusao = evento(
      "3000", "ID002",
      {{"Operacao", 2}, {"CodRegOrigem", std::stoi(origem)}, {"IDUnicoOrigem", std::string("FOLHA-12(Exclusão)")}});
  const std::string semOrigem = evento("3000", "ID003", {{"Operacao", 2}, {"CodRegOrigem", 999}});
  const fs::path xmlSemOrigem = [&] {
    const auto registro = bytes(semOrigem);
    std::vector<unsigned char> b(registro.begin(), registro.end());
    return apoio_ws::local(getArquivoXmlEsocial(VistaESOCLOG(b)));
  }();
  // A known text in the event's file lets the end of the test prove that recording the error
  // leaves the signed XML as it was.
  std::ofstream(xmlSemOrigem, std::ios::binary) << "<eSocial>assinado</eSocial>";
  log->ds.CloseInterno();

  EXPECT_EQ(processar(eventoProcessado("ID002", 201) + eventoProcessado("ID003", 201)), trwsErroNosDados);
  QWDataSource& r = registro(origem);
  EXPECT_EQ(r.GV("Status").inteiro(), 5);
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 5);
  // The excluded record started as ORIGEM-ID001; it now carries the deletion event's origin with
  // the suffix changed.
  EXPECT_EQ(r.GT("IDUnicoOrigem"), "FOLHA-12(Excluído)");
  EXPECT_EQ(registro(exclusao).GV("Status").inteiro(), 3);

  QWDataSource& s = registro(semOrigem);
  const std::string mensagem = "Registro excluído do e-social não foi encontrado. Código: 999.";
  EXPECT_EQ(s.GV("Status").inteiro(), 2);
  EXPECT_EQ(s.GT("Resposta"), mensagem);
  EXPECT_EQ(s.GT("IDUnicoOrigem"), "ORIGEM-ID003");
  EXPECT_EQ(vorn_test::readText(xmlSemOrigem), "<eSocial>assinado</eSocial>");
  EXPECT_EQ(mensagens.erros, std::vector<std::string>{"Retorno eSocial: " + mensagem});
}

// The answer names ID009, which the log does not have. The parser adds a record of its own to keep
// the error, with a small XML file beside it, and leaves the unrelated record byte for byte the
// same.
TEST_F(ResultadoEventoESocial, UmEventoAusenteDoLogViraRegistroDeErro) {
  const std::string existente = evento("1200", "ID001");
  const auto antes = bytes(existente);
  EXPECT_EQ(processar(eventoProcessado("ID009", 201)), trwsErroNosDados);
  QWDataSource& r = log->ds;
  r.Last();
  // Fatal on purpose: if no record was added, Last would stand on the existing one and each check
  // below would read the wrong record.
  ASSERT_NE(r.GV("CodReg").texto(), existente);
  EXPECT_EQ(r.GT("IDUnicoOrigem"), "ERRO");
  EXPECT_EQ(r.GT("OpcaoOrigem"), "ERRO");
  EXPECT_EQ(r.GT("IDEvento"), "ID009");
  EXPECT_EQ(r.GV("Evento").inteiro(), 46);
  EXPECT_EQ(r.GV("Empresa").inteiro(), 12);
  EXPECT_EQ(r.GV("Status").inteiro(), 2);
  const std::string mensagem = "Evento não encontrado no Log: ID009";
  EXPECT_EQ(r.GT("Resposta"), mensagem);
  std::vector<unsigned char> b(r.BufferRegistro().begin(), r.BufferRegistro().end());
  const std::string nome = getArquivoXmlEsocial(VistaESOCLOG(b));
  EXPECT_NE(nome.find("\\ESOCIAL-PRE_FICTICIOS\\S-ERRO\\"), std::string::npos) << nome;
  const fs::path arquivo = apoio_ws::local(nome);
  const std::string esperado =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Erro>" + plat::cp1252::fromUtf8(mensagem) + "</Erro>\r\n";
  EXPECT_EQ(vorn_test::readText(arquivo), esperado);
  // The size counts the bytes on disk after the conversion to code page 1252, where "ã" takes one
  // byte, not the characters of the UTF-8 source text.
  EXPECT_EQ(r.GV("TamanhoXML").inteiro(), static_cast<int64_t>(esperado.size()));
  EXPECT_EQ(r.GV("IdadeXML").inteiro(), static_cast<int64_t>(plat::fileDosDateTime(arquivo.string())));
  EXPECT_EQ(bytes(existente), antes);
  EXPECT_EQ(mensagens.erros, std::vector<std::string>{"Retorno eSocial: " + mensagem});
  EXPECT_EQ(mensagens.contar("Lote processado com 1 erro."), 1);
}

// The first pass settles both events, one accepted and one rejected. Receiving the same XML again
// must neither rewrite them nor report them as missing from the log.
TEST_F(ResultadoEventoESocial, UmaRespostaRepetidaNaoMudaNada) {
  const std::string a = evento("1200", "ID001");
  const std::string b = evento("1210", "ID002");
  const std::string xml = eventoProcessado("ID001", 201) + eventoProcessado("ID002", 401);
  processar(xml);
  const auto antesA = bytes(a), antesB = bytes(b);
  // With the clock a minute later, any timestamp written again would differ and show in the byte
  // comparison.
  relogio.sleep(std::chrono::minutes(1));
  mensagens.limpar();
  // Nothing waits any more: the batch reads as processed without errors.
  EXPECT_EQ(processar(xml), trwsSucesso);
  EXPECT_EQ(bytes(a), antesA);
  EXPECT_EQ(bytes(b), antesB);
  EXPECT_TRUE(mensagens.erros.empty());
}

// The closing event finds its panel row by period, although the two sides write it differently:
// 202311 in the event, year first, against 112023 in the row, month first.
TEST_F(ResultadoEventoESocial, UmFechamentoProcessadoAtualizaOPainel) {
  QWDataSource painel("DSPainel");
  painel.SetTabela(&log->dm->TBPaineleSocial);
  painel.SetValidarCampos(false);
  painel.SetControles(true);
  ASSERT_TRUE(painel.Open(false));
  painel.Insert();
  painel.SV("Empresa", 12);
  painel.SV("Ambiente", 1);
  painel.SV("MesAno", std::string("112023"));
  painel.SV("Decimo", 0);
  painel.Post();
  const std::string linha = painel.GV("CodReg").texto();
  painel.CloseInterno();
  // Reads the row afresh and joins three index fields into one string, so "233" means AcaoIDX 2,
  // StatusIDX 3 and EnvioIDX 3. The cursor is released afterwards so the next parse can open the
  // panel.
  const auto estado = [&] {
    EXPECT_TRUE(painel.BuscaKeyBD("CodReg", linha, true, false));
    std::string e;
    for (const char* campo : {"AcaoIDX", "StatusIDX", "EnvioIDX"}) e += std::to_string(painel.GV(campo).inteiro());
    painel.CloseInterno();
    return e;
  };

  // Without accepting our reading of the panel's layout the write is
  // refused: the scan ends with the engine's error, the row as it was.
  const std::string recusado = evento("1299", "ID001", {{"PeriodoApuracao", 202311}});
  setAceitarEstruturasNaoConfirmadas(false);
  EXPECT_ANY_THROW(processar(eventoProcessado("ID001", 201)));
  // The switch is global, so it goes back on before the second half. The macro above has caught
  // the exception, which means this line is reached.
  setAceitarEstruturasNaoConfirmadas(true);
  // The exception left `processar` before its own release of the log, so that step is done here.
  log->ds.CloseInterno();
  EXPECT_EQ(estado(), "000");
  EXPECT_EQ(std::count(mensagens.depuracao.begin(), mensagens.depuracao.end(), "Atualizado painel e log"), 0);

  evento("1299", "ID002", {{"PeriodoApuracao", 202311}});
  EXPECT_EQ(processar(eventoProcessado("ID002", 201)), trwsSucesso);
  EXPECT_EQ(estado(), "233");
  EXPECT_EQ(mensagens.depuracao.back(), "Atualizado painel e log");
  painel.Close();
}

}  // namespace
