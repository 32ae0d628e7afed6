/*
 * Covers the log table: storing lines, the polling that clients use to fetch new ones, and queries
 * over a range of days. Storing a line also raises a flag in the message service, which a reader
 * clears by asking for it. Polling starts from the last id the client knows and falls back to
 * older lines when nothing is newer, so most tests depend on ids that follow the order of
 * insertion. Lines can also arrive as JSON, and an incomplete one is refused without being stored.
 */
#include "server/persistence/TPersisteLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteLogDireruzi.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

class TPersisteLogDb : public BancoTeste {
 protected:
  // Lines 1..n with ids 1..n; the types of some lines given.
  void linhas(int n, const std::map<int, int>& tipos = {}) {
    // Restarting the identity makes line i get id i. The windows expected below are written as
    // ids, so they would be wrong if the sequence went on from earlier inserts.
    sql("TRUNCATE tb_log RESTART IDENTITY");
    TPersisteLog persiste;
    for (int i = 1; i <= n; ++i) {
      TLog log;
      log.setDataHora((plat::encodeDate(2026, 12, 16) + plat::encodeTime(8, 0, 0, 0)));
      log.setMensagem("linha " + std::to_string(i));
      log.setTipo(tipos.count(i) ? tipos.at(i) : 10002);
      persiste.inserir(log);
    }
  }
  // The ids of a poll's answer, in order.
  std::vector<int> ids(const mjson::Json& lista) {
    std::vector<int> r;
    for (const auto& linha : lista["mensagens"]) r.push_back(linha["id"].get<int>());
    return r;
  }
  // Both ends are included and the ids in fora are left out; a start above the end gives an empty
  // list.
  static std::vector<int> faixa(int de, int ate, std::vector<int> fora = {}) {
    std::vector<int> r;
    for (int i = de; i <= ate; ++i)
      if (std::find(fora.begin(), fora.end(), i) == fora.end()) r.push_back(i);
    return r;
  }
};

}  // namespace

TEST_F(TPersisteLogDb, ALineIsStoredUnchangedAndRaisesTheNewLogFlag) {
  TDMMensagens servico;
  // Reading the flag also clears it: the first call answers true on a new service and the second
  // false. The flag has to be down here, or the check after the insert would prove nothing.
  ASSERT_TRUE(servico.getNovaMensagemNoLog());
  ASSERT_FALSE(servico.getNovaMensagemNoLog());
  TLog log;
  // The 500 milliseconds check that fractions of a second survive; they come back as .5.
  log.setDataHora((plat::encodeDate(2026, 12, 16) + plat::encodeTime(23, 59, 59, 500)));
  log.setMensagem("O arquivo 'x' não abriu");
  log.setTipo(10001);
  TPersisteLogDireruzi().inserir(log);
  EXPECT_TRUE(servico.getNovaMensagemNoLog());
  EXPECT_FALSE(servico.getNovaMensagemNoLog());
  const auto r = sql("SELECT data_hora, mensagem, tipo_log FROM tb_log");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["data_hora"].asString(), "2026-12-16 23:59:59.5");
  EXPECT_EQ(r[0]["mensagem"].asString(), "O arquivo 'x' não abriu");
  EXPECT_EQ(r[0]["tipo_log"].asInt(), 10001);
}

TEST_F(TPersisteLogDb, PollWindows) {
  linhas(100, {{100, 10999}, {99, 10008}});
  struct Caso {
    int idUltimo;
    std::vector<int> esperado;
  };
  const Caso casos[] = {
      {95, faixa(96, 100)},   // the newer lines, debug too
      {100, faixa(81, 100)},  // none newer: look back 20
      {0, faixa(79, 98)},     // the 20 newest without debug and 10008
      {130, faixa(91, 100)},  // beyond the newest: 130, 110, then 90
  };
  for (const Caso& c : casos) EXPECT_EQ(ids(*TPersisteLog().getMensagensDoLog(c.idUltimo)), c.esperado) << c.idUltimo;
}

TEST_F(TPersisteLogDb, PollLookBackReachesFiveHundred) {
  linhas(10);
  EXPECT_EQ(ids(*TPersisteLog().getMensagensDoLog(500)), faixa(1, 10));
  EXPECT_EQ(ids(*TPersisteLog().getMensagensDoLog(511)), std::vector<int>{});
  linhas(0);
  EXPECT_EQ(TPersisteLog().getMensagensDoLog(0)->dump(), R"({"mensagens":[]})");
}

TEST_F(TPersisteLogDb, APeriodRunsFromTheFirstDayToTheEndOfTheLast) {
  sql("TRUNCATE tb_log RESTART IDENTITY");
  // The moments get ids 1 to 5 in this order and sit on both sides of each midnight, so for 16
  // December the answer must be ids 2, 3 and 4.
  const char* momentos[] = {"2026-12-15 23:59:59.9", "2026-12-16 00:00:00", "2026-12-16 12:00:00",
                            "2026-12-16 23:59:59.5", "2026-12-17 00:00:00"};
  for (const char* m : momentos)
    sql("INSERT INTO tb_log (data_hora, mensagem, tipo_log) VALUES ($1::timestamp, $1, 10002) RETURNING id_log", {m});
  const plat::TDateTime dia = (plat::encodeDate(2026, 12, 16) + plat::encodeTime(15, 30, 0, 0));  // the time is ignored
  const auto json = TPersisteLog().getLogPorPeriodo(dia, dia);
  ASSERT_EQ(json->size(), 3u);
  EXPECT_EQ((*json)[0]["id"], 2);
  EXPECT_EQ((*json)[2]["id"], 4);
  EXPECT_EQ((*json)[1]["dataHora"], "16/12/2026 12:00:00");

  // The same period is also offered as SQL text with its parameters; running it must give the same
  // rows as the JSON answer.
  const auto consulta = TPersisteLog().getSqlLogPorPeriodo(dia, dia);
  const auto r = sql(consulta.sql, consulta.parametros);
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r[0]["id_log"].asInt(), 2);
  EXPECT_EQ(r[2]["id_log"].asInt(), 4);

  // Adding 1 to a TDateTime moves it by one day. A period whose start lies after its end is
  // answered with an empty list, not an error.
  EXPECT_EQ(TPersisteLog().getLogPorPeriodo(dia + 1, dia)->size(), 0u);
  EXPECT_EQ(TPersisteLog().getLogPorPeriodo(dia - 1, dia + 1)->size(), 5u);
}

TEST_F(TPersisteLogDb, ALineFromJson) {
  sql("TRUNCATE tb_log RESTART IDENTITY");
  const auto semRequisicao =
      mjson::parse(R"({"id":0,"mensagem":"de fora","codigoHistoricoAgendamento":0,"codigoHistoricoTarefa":0,)"
                   R"("tipo":10002,"dataHora":"16/12/2026 10:11:12"})");
  TPersisteLog().inserirLogJSON(*semRequisicao);
  const auto r = sql("SELECT data_hora, mensagem, tipo_log FROM tb_log");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["data_hora"].asString(), "2026-12-16 10:11:12");
  EXPECT_EQ(r[0]["mensagem"].asString(), "de fora");

  // Here the message key is missing altogether. The call throws, and the count stays at the one
  // line stored before.
  const auto semMensagem = mjson::parse(
      R"({"id":0,"codigoHistoricoAgendamento":0,"codigoHistoricoTarefa":0,"tipo":10002,"dataHora":"16/12/2026"})");
  EXPECT_THROW(TPersisteLog().inserirLogJSON(*semMensagem), plat::Exception);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log"), 1);
}
