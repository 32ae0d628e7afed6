/*
 * Checks an export of tb_log rows to a semicolon-separated file, comparing the result byte for
 * byte. The fixture empties the table before each of its tests; the tests insert rows with chosen
 * ids and times, call exportar with a first and a last day, and read the file back from a
 * temporary folder. Refused periods and unwritable paths must surface as plat::Exception. The last
 * test needs no database: it covers how a chosen file name gets its extension and how type codes
 * map to names.
 */
#include "server/core/TSalvarLog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/persistence/testing/BancoTeste.h"

namespace fs = std::filesystem;

namespace {

class TSalvarLogDb : public BancoTeste {
 protected:
  TSalvarLogDb() { sql("DELETE FROM tb_log"); }

  void log(int id, const std::string& quando, const std::string& mensagem, int tipo) {
    sql("INSERT INTO tb_log (id_log, data_hora, mensagem, tipo_log) VALUES ($1, $2::timestamp, $3, $4)",
        {id, quando, mensagem, tipo});
  }
  static std::string ler(const fs::path& arquivo) { return vorn_test::readText(arquivo); }

  vorn_test::TempDir tmp{"salvarlog"};
  const fs::path pasta = tmp.path();
};

TEST_F(TSalvarLogDb, WritesTheRowsOfThePeriodInWindows1252) {
  // Rows 1 and 8 lie just outside the period. It covers both days whole: 23:59:59.600 on the 11th
  // is still in, midnight of the 12th is out.
  log(1, "2026-03-09 23:59:59", "véspera", 10001);
  log(5, "2026-03-10 00:00:00", "à meia-noite", 10006);
  // CR LF, a lone LF and a lone CR each become one space and the semicolon becomes a comma, so the
  // message stays one field on one line.
  log(3, "2026-03-10 08:15:30", "linha 1\r\nlinha 2\nlinha 3\rfim; ok", 10008);
  log(7, "2026-03-11 23:59:59.600", "último", 10999);
  log(8, "2026-03-12 00:00:00", "depois", 10002);

  std::vector<std::pair<int, int>> passos;
  fs::path arquivo = pasta / "log_vorn.csv";
  std::ofstream(arquivo) << "antigo conteúdo que some";
  std::string mensagem = TSalvarLog::exportar(plat::encodeDate(2026, 3, 10), plat::encodeDate(2026, 3, 11), arquivo,
                                              [&](int i, int n) { passos.emplace_back(i, n); });

  // Rows come by id, not by time: 3 (08:15) precedes 5 (midnight). A time of exactly midnight is
  // printed as the bare date, and fractions of a second are dropped. The literals are split
  // because a hex escape would swallow a following c or d.
  EXPECT_EQ(ler(arquivo), "C\xF3"
                          "digo;Data Hora;Mensagem;Tipo;\r\n"
                          "3;10/03/2026 08:15:30;linha 1 linha 2 linha 3 fim, ok;N\xE3o identificado;\r\n"
                          "5;10/03/2026;\xE0 meia-noite;In\xED"
                          "cio de Agendamento;\r\n"
                          "7;11/03/2026 23:59:59;\xFAltimo;- DEBUG -;\r\n");
  EXPECT_EQ(passos, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(mensagem,
            "Exportação concluída.\nO caminho '" + arquivo.string() + "' foi copiado para área de transferência.");
}

TEST_F(TSalvarLogDb, OneDayAndAnEmptyPeriod) {
  log(1, "2026-03-10 00:00:00", "a", 10003);
  log(2, "2026-03-10 23:59:59", "b", 10004);
  fs::path arquivo = pasta / "dia.csv";
  TSalvarLog::exportar(plat::encodeDate(2026, 3, 10), plat::encodeDate(2026, 3, 10), arquivo);
  EXPECT_EQ(ler(arquivo), "C\xF3"
                          "digo;Data Hora;Mensagem;Tipo;\r\n"
                          "1;10/03/2026;a;In\xED"
                          "cio de Tarefa;\r\n"
                          "2;10/03/2026 23:59:59;b;Fim de Tarefa;\r\n");

  // Reusing the file shows that the earlier rows are replaced; an empty period still writes the
  // header.
  TSalvarLog::exportar(plat::encodeDate(2026, 4, 1), plat::encodeDate(2026, 4, 2), arquivo);
  EXPECT_EQ(ler(arquivo), "C\xF3"
                          "digo;Data Hora;Mensagem;Tipo;\r\n");
}

TEST_F(TSalvarLogDb, ALastDayBeforeTheFirstWritesNothing) {
  fs::path arquivo = pasta / "nada.csv";
  try {
    TSalvarLog::exportar(plat::encodeDate(2026, 3, 10), plat::encodeDate(2026, 3, 9), arquivo);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "A data final não pode ser anterior a data inicial");
  }
  // The period is checked before the file is opened, so no empty file is left behind.
  EXPECT_FALSE(fs::exists(arquivo));
  EXPECT_THROW(
      TSalvarLog::exportar(plat::encodeDate(2026, 3, 10), plat::encodeDate(2026, 3, 10), pasta / "x" / "y.csv"),
      plat::Exception);
}

TEST(TSalvarLog, FileNameAndTypeNames) {
  struct {
    const char* escolhido;
    const char* nome;
  } nomes[] = {{"/tmp/a", "/tmp/a.csv"},
               {"/tmp/a.csv", "/tmp/a.csv"},
               {"/tmp/a.CSV", "/tmp/a.CSV.csv"},
               {"/tmp/a.csv.bak", "/tmp/a.csv.bak"}};
  // The search for ".csv" is case-sensitive and not tied to the end: "a.CSV" gains the extension,
  // "a.csv.bak" stays as it is.
  for (const auto& n : nomes) EXPECT_EQ(TSalvarLog::nomeArquivo(n.escolhido), n.nome);
  EXPECT_EQ(TSalvarLog::nomeTipoLog(10005), "Evolução");
  EXPECT_EQ(TSalvarLog::nomeTipoLog(10002), "Aviso");
  EXPECT_EQ(TSalvarLog::nomeTipoLog(0), "Não identificado");
}

}  // namespace
