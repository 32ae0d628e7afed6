/*
 * Checks the JSON that the message, log, link, paging and notification models write and how they
 * read it back. A typical test fills an object, compares the jsonDe text with an exact string,
 * then passes text through fromJSON or copies with clonar and compares again. The exact strings
 * fix key order as well as values, so reordering written keys breaks them. The reading tests pin
 * rules that differ between models: which keys may be absent, which wrong types turn into 0 or
 * false and which throw, and whether a list is replaced or grows.
 */
#include "server/model/TMensagem.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/model/TInterligacao.h"
#include "server/model/TListaLogs.h"
#include "server/model/TMensagemAgendamento.h"
#include "server/model/TMensagensPaginadas.h"
#include "server/model/TNotificacao.h"
#include "server/model/tests/TesteJson.h"

namespace {

// Text of a system whose fields were left at their defaults. It is spliced into the longer
// expected strings below, so a change of those defaults needs one edit here.
const std::string vorn = R"({"id":10007,"sigla":"VORN","nome":"VORN-Robô","visivel":true})";

TEST(TInterligacao, GoldenJsonAndReading) {
  TInterligacao i;
  EXPECT_EQ(jsonDe(i), R"({"descricao":"","sistema":)" + vorn + R"(,"tipoInterligacao":0})");
  // Set before reading so that an absent "sistema" key can be told from a reset: a rebuilt system
  // would be VORN again, but EFQW must survive.
  i.getSistema().setSigla("EFQW");
  // The kind arrives as the text "10006" and is stored as a number, so it is written back below
  // without quotes.
  i.fromJSON(*lerJson(R"({"tipoInterligacao":"10006","descricao":"GEQW - Interligação Fiscal"})"));
  EXPECT_EQ(i.getTipoInterligacao(), tiGEFiscal);
  EXPECT_EQ(i.getSistema().getSigla(), "EFQW");
  EXPECT_EQ(jsonDe(i), R"({"descricao":"GEQW - Interligação Fiscal","sistema":{"id":10003,"sigla":"EFQW",)"
                       R"("nome":"EFQW-Escrita Fiscal","visivel":true},"tipoInterligacao":10006})");
  TInterligacao clone;
  // The object being called is the source and the argument is the target, which is overwritten.
  i.clonar(clone);
  EXPECT_EQ(jsonDe(clone), jsonDe(i));
}

TEST(TLog, GoldenJsonAndRoundTrip) {
  TLog log;
  log.setId(9);
  log.setMensagem("O agendamento foi iniciado.");
  log.setTipo(10006);
  log.setCodigoHistoricoAgendamento(4);
  // The 600 milliseconds are there to be lost: the text stops at 09:05:07, and the time read back
  // further down is expected with 0.
  log.setDataHora(plat::encodeDateTime({2026, 3, 14, 9, 5, 7, 600}));
  EXPECT_EQ(jsonDe(log), R"({"id":9,"mensagem":"O agendamento foi iniciado.","codigoHistoricoAgendamento":4,)"
                         R"("codigoHistoricoTarefa":0,"tipo":10006,"dataHora":"14/03/2026 09:05:07",)"
                         R"("jsRequisicao":"null"})");
  // The request is held as JSON but written as a string containing JSON, so its quotes are
  // escaped. With no request set, the string holds the word null, as in the text above.
  log.setJsRequisicao(lerJson(R"({"id":7})"));
  const std::string texto = jsonDe(log);
  EXPECT_NE(texto.find(R"("jsRequisicao":"{\"id\":7}")"), std::string::npos) << texto;

  TLog lido;
  lido.fromJSON(*lerJson(texto));
  EXPECT_EQ(lido.getId(), 9);
  EXPECT_EQ(lido.getTipo(), 10006);
  EXPECT_EQ(lido.getMensagem(), log.getMensagem());
  EXPECT_EQ(plat::toMillis(lido.getDataHora()), plat::toMillis(plat::encodeDateTime({2026, 3, 14, 9, 5, 7, 0})));
  // The request comes back as the string that was written, not as an object.
  ASSERT_NE(lido.getJsRequisicao(), nullptr);
  EXPECT_EQ(mjson::texto(*lido.getJsRequisicao()), R"("{\"id\":7}")");
}

TEST(TLog, MidnightWritesTheDateAlone) {
  TLog log;
  // A time of exactly midnight drops the time part from the text, so the reader has to accept a
  // bare date as well as a date with a time.
  log.setDataHora(plat::encodeDate(2026, 1, 2));
  const std::string texto = jsonDe(log);
  EXPECT_NE(texto.find(R"("dataHora":"02/01/2026")"), std::string::npos);
  TLog lido;
  lido.fromJSON(*lerJson(texto));
  EXPECT_EQ(lido.getDataHora(), plat::encodeDate(2026, 1, 2));
}

TEST(TLog, ReadingRules) {
  TLog log;
  log.setJsRequisicao(lerJson(R"({"a":1})"));
  // A kind that is not a number becomes 0 without an error, unlike the date in the next reading,
  // which throws.
  log.fromJSON(*lerJson(R"({"id":1,"dataHora":"01/02/2026 10:00:00","mensagem":"m",)"
                        R"("codigoHistoricoAgendamento":0,"codigoHistoricoTarefa":0,"tipo":"abc"})"));
  EXPECT_EQ(log.getTipo(), 0);
  ASSERT_NE(log.getJsRequisicao(), nullptr);  // absent: kept
  EXPECT_EQ(mjson::texto(*log.getJsRequisicao()), R"({"a":1})");
  try {
    // The bad date stops the reading halfway. The id and the request are stored before the date is
    // converted, so the log keeps 2 and {"b":2} after the exception; a failed read does not
    // restore the old values.
    log.fromJSON(*lerJson(R"({"id":2,"dataHora":"x","mensagem":"m","jsRequisicao":{"b":2},)"
                          R"("codigoHistoricoAgendamento":0,"codigoHistoricoTarefa":0,"tipo":1})"));
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "'x' não é uma data e hora válida");
  }
  EXPECT_EQ(log.getId(), 2);
  EXPECT_EQ(mjson::texto(*log.getJsRequisicao()), R"({"b":2})");
  // The date is valid here, but both history codes are absent, and that makes the reading fail.
  EXPECT_THROW(log.fromJSON(*lerJson(R"({"id":1,"dataHora":"01/01/2026","mensagem":"m","tipo":1})")), plat::Exception);
}

TEST(TListaLogs, ReadingReplacesTheLines) {
  TListaLogs lista;
  // Three lines are put in first so that the result tells replacing from appending: after reading
  // two, the count must be 2 and not 5.
  for (int i = 0; i < 3; ++i) lista.getMensagens().add(std::make_unique<TLog>());
  const std::string linha = R"({"id":1,"dataHora":"01/02/2026","mensagem":"m","codigoHistoricoAgendamento":0,)"
                            R"("codigoHistoricoTarefa":0,"tipo":10001,"jsRequisicao":"null"})";
  lista.fromJSON(*lerJson(R"({"mensagens":[)" + linha + "," + linha + "]}"));
  EXPECT_EQ(lista.getMensagens().count(), 2);
  // Lines write their own key order; the request read back is the string
  // "null", written again as its JSON text.
  const std::string escrita = R"({"id":1,"mensagem":"m","codigoHistoricoAgendamento":0,"codigoHistoricoTarefa":0,)"
                              R"("tipo":10001,"dataHora":"01/02/2026","jsRequisicao":"\"null\""})";
  EXPECT_EQ(jsonDe(lista), R"({"mensagens":[)" + escrita + "," + escrita + "]}");
  // An object where the array belongs is not an error for this list. It is read as no lines, and
  // the two from before are dropped.
  lista.fromJSON(*lerJson(R"({"mensagens":{}})"));
  EXPECT_EQ(lista.getMensagens().count(), 0);
  EXPECT_EQ(jsonDe(lista), R"({"mensagens":[]})");
}

TEST(TMensagem, NewMessageGoldenJson) {
  TMensagem m;
  // Both systems start as VORN and the unset date is written as 30/12/1899. The 10007 under
  // "operacao" is tovnOutros and merely happens to equal the id of the VORN system.
  EXPECT_EQ(jsonDe(m), R"({"id":0,"sistemaDestino":)" + vorn + R"(,"sistemaOrigem":)" + vorn +
                           R"(,"cpfCnpj":"","tipo":0,"titulo":"","mensagem":"","identificador":"",)"
                           R"("numeroDocumento":0,"linha":0,"registro":"","campo":0,"lancamento":0,)"
                           R"("nomeEmpresa":"","data":"30/12/1899","hora":"00:00:00","operacao":10007,)"
                           R"("visualizada":false,"notificada":false})");
}

TEST(TMensagem, RoundTripKeepsDateAndWholeSeconds) {
  TMensagem m;
  m.setId(3);
  m.getSistemaDestino().setSigla("dpqw");
  m.setCpfCnpj("12.345.678/0001-90");
  // The hour 13 is set on purpose: the date is written without a time, so the copy must come back
  // as plain 20 May. The 700 milliseconds of the next line are lost in the same way.
  m.setData(plat::encodeDateTime({2026, 5, 20, 13, 0, 0, 0}));
  m.setHora(plat::encodeTime(8, 9, 10, 700));
  m.setTipo(10002);
  m.setTitulo("Erro");
  m.setMensagem("linha 1\nlinha 2");
  m.setOperacao(tovnCartaoCredito);
  m.setNumeroDocumento(-5);
  m.setVisualizada(true);
  TMensagem lida;
  m.clonar(lida);
  EXPECT_EQ(jsonDe(lida), jsonDe(m));
  EXPECT_EQ(lida.getData(), plat::encodeDate(2026, 5, 20));
  EXPECT_EQ(plat::toMillis(lida.getHora()), plat::toMillis(plat::encodeTime(8, 9, 10, 0)));
  EXPECT_EQ(lida.getSistemaDestino().getId(), 10002);
  EXPECT_TRUE(lida.getVisualizada());
  EXPECT_FALSE(lida.getNotificada());
}

TEST(TMensagem, ReadingRules) {
  // A complete, valid message serves as the starting point. The cases below alter a fresh copy of
  // it, so one case cannot affect the next and a failure points to the altered key.
  auto base = lerJson(jsonDe(TMensagem()));
  struct Caso {
    const char* chave;
    const char* valor;
    bool visualizada;
    int32_t operacao;
  };
  // The flag is true for JSON true and for the exact text "true"; "TRUE" and 1 count as false. An
  // operation that is not a number becomes 0, not the default 10007.
  const Caso casos[] = {
      {"visualizada", R"("TRUE")", false, 10007}, {"visualizada", "1", false, 10007},
      {"visualizada", "true", true, 10007},       {"visualizada", R"("true")", true, 10007},
      {"operacao", R"("abc")", false, 0},         {"operacao", "10004", false, 10004},
  };
  for (const Caso& c : casos) {
    auto json = mjson::copia(*base);
    (*json)[c.chave] = *lerJson(c.valor);
    TMensagem m;
    m.fromJSON(*json);
    EXPECT_EQ(m.getVisualizada(), c.visualizada) << c.chave << c.valor;
    EXPECT_EQ(m.getOperacao(), c.operacao) << c.chave << c.valor;
  }
  {
    // 31 February has the right shape but does not exist, so the reading throws instead of rolling
    // over into March.
    auto json = mjson::copia(*base);
    (*json)["data"] = "31/02/2026";
    TMensagem m;
    EXPECT_THROW(m.fromJSON(*json), plat::Exception);
  }
  {
    auto json = mjson::copia(*base);
    (*json)["sistemaOrigem"] = "VORN";
    TMensagem m;
    EXPECT_THROW(m.fromJSON(*json), plat::Exception);
  }
  {
    // These two keys may be absent, and the message then keeps what it had: the default operation
    // and the SCQW set beforehand.
    auto json = mjson::copia(*base);
    json->erase("operacao");
    json->erase("sistemaDestino");
    TMensagem m;
    m.getSistemaDestino().setSigla("SCQW");
    m.fromJSON(*json);
    EXPECT_EQ(m.getOperacao(), tovnOutros);
    EXPECT_EQ(m.getSistemaDestino().getSigla(), "SCQW");
    // The same text was accepted a moment ago, so the exception can only come from the removal of
    // "linha", which is required.
    json->erase("linha");
    EXPECT_THROW(m.fromJSON(*json), plat::Exception);
  }
}

TEST(TMensagemAgendamento, GoldenJsonAndLineBreaks) {
  TMensagemAgendamento m;
  m.setTipoMensagem(10006);
  m.setTitulo("Agendamento");
  // The C++ text holds a backslash followed by n, and the setter turns that pair into a real line
  // break. The pair with a capital N is left alone, so the match depends on case.
  m.setMensagem("Deseja executar?\\nSim\\N ou não\\n");
  m.setFlags(4);
  m.setIdAgendamento(7);
  EXPECT_EQ(m.getMensagem(), "Deseja executar?\nSim\\N ou não\n");
  EXPECT_EQ(jsonDe(m), R"({"tipoMensagem":10006,"titulo":"Agendamento","mensagem":"Deseja executar?\nSim\\N ou não\n",)"
                       R"("flags":4,"idRetornoConfirmacao":0,"idAgendamento":7})");
  TMensagemAgendamento lida;
  m.clonar(lida);
  EXPECT_EQ(jsonDe(lida), jsonDe(m));
  EXPECT_THROW(lida.fromJSON(*lerJson(R"({"tipoMensagem":1})")), plat::Exception);
}

TEST(TMensagensPaginadas, GoldenJsonAndReplacingMessages) {
  TMensagensPaginadas p;
  EXPECT_EQ(jsonDe(p), R"({"infoPaginacao":{"maximoPaginas":0,"paginaAtual":0},"limiteMensagensPorPagina":5,)"
                       R"("quantidadeElementos":5,"mensagens":[]})");
  for (int i = 0; i < 3; ++i) p.getMensagens().add(std::make_unique<TMensagem>());
  const std::string m = jsonDe(TMensagem());
  // Both limits say 9 here, yet the object still reports 5 afterwards: they are written but not
  // taken from the text. The three messages added above give way to the two read.
  p.fromJSON(*lerJson(R"({"infoPaginacao":{"maximoPaginas":4,"paginaAtual":2},"limiteMensagensPorPagina":9,)"
                      R"("quantidadeElementos":9,"mensagens":[)" +
                      m + "," + m + "]}"));
  EXPECT_EQ(p.getMensagens().count(), 2);
  EXPECT_EQ(p.getInfoPaginacao().getMaximoPaginas(), 4);
  EXPECT_EQ(p.getInfoPaginacao().getPaginaAtual(), 2);
  EXPECT_EQ(p.getLimiteMensagensPorPagina(), 5);
  EXPECT_EQ(p.getQuantidadeElementos(), 5);
  TMensagensPaginadas clone;
  p.clonar(clone);
  EXPECT_EQ(jsonDe(clone), jsonDe(p));
  // The failed reading must leave the list as it was, so the two messages are counted again after
  // the exception.
  EXPECT_THROW(p.fromJSON(*lerJson(R"({"mensagens":{}})")), plat::Exception);
  EXPECT_EQ(p.getMensagens().count(), 2);
  EXPECT_THROW(p.fromJSON(*lerJson(R"({"infoPaginacao":{"paginaAtual":1}})")), plat::Exception);
}

TEST(TNotificacao, GoldenJsonAndAppending) {
  TNotificacao n;
  EXPECT_EQ(jsonDe(n), R"({"listaDescricao":[],"tipo":10001})");
  const auto json = lerJson(R"({"listaDescricao":["a","b"],"tipo":10002})");
  n.fromJSON(*json);
  // Reading the same text twice shows that descriptions accumulate: a, b becomes a, b, a, b. The
  // kind is simply overwritten.
  n.fromJSON(*json);
  EXPECT_EQ(n.getListaDescricao(), (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(n.getTipo(), tnAtualizacao);
  // The list may be absent, and a kind that is not a number gives 0 rather than the default 10001.
  n.fromJSON(*lerJson(R"({"tipo":"abc"})"));
  EXPECT_EQ(n.getTipo(), 0);
}

}  // namespace
