/*
 * Writes log lines to tb_log and reads them back as JSON, for a period or for the client's poll.
 * The plain and the numbered insert both signal DMMensagens only after their statement has gone
 * through. The direct period read and the export share one statement and one pair of bounds, so
 * they select the same lines.
 */
#include "server/persistence/TPersisteLog.h"

#include <algorithm>

#include "server/model/TListaLogs.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TDMMensagens.h"

namespace {

// A timestamp parameter the database reads day first, with milliseconds so
// lines keep their order and the period bounds stay exact.
std::string dataHoraParametro(plat::TDateTime valor) { return plat::formatDateTime("dd/mm/yyyy hh:nn:ss.zzz", valor); }

// Columns are read by name because the period and poll queries list them in different orders; each
// must select all four.
std::unique_ptr<TLog> lerLinha(const plat::db::Row& linha) {
  auto log = std::make_unique<TLog>();
  log->setId(linha["id_log"].asInt());
  log->setDataHora(linha["data_hora"].asDateTime());
  log->setMensagem(linha["mensagem"].asString());
  log->setTipo(linha["tipo_log"].asInt());
  return log;
}

constexpr const char* kSqlPeriodo = "SELECT id_log, data_hora, mensagem, tipo_log FROM tb_log "
                                    "WHERE data_hora >= $1 AND data_hora < $2 ORDER BY id_log";

// The half-open bounds of a period: a line at 23:59:59.5 of the last day
// belongs to it.
plat::db::Params limitesPeriodo(plat::TDateTime primeiroDia, plat::TDateTime ultimoDia) {
  // From 3 to 5 March the bounds are 3 March and 6 March, both at midnight.
  return {plat::dateToStr(plat::dateOf(primeiroDia)), plat::dateToStr(plat::dateOf(ultimoDia) + 1)};
}

}  // namespace

void TPersisteLog::inserir(const TLog& log) {
  query->execSQL("INSERT INTO tb_log (data_hora, mensagem, tipo_log) VALUES ($1, $2, $3)",
                 {dataHoraParametro(log.getDataHora()), log.getMensagem(), log.getTipo()});
  DMMensagens->setNovaMensagemNoLog();
}

int64_t TPersisteLog::reservarId() { return reservarIdSerial(*query, "tb_log", "id_log"); }

void TPersisteLog::inserirComId(int64_t id, const TLog& log) {
  query->execSQL("INSERT INTO tb_log (id_log, data_hora, mensagem, tipo_log) VALUES ($1, $2, $3, $4) "
                 "ON CONFLICT (id_log) DO NOTHING",
                 {static_cast<long long>(id), dataHoraParametro(log.getDataHora()), log.getMensagem(), log.getTipo()});
  // Raised even when the row was already there, since the try that stored it may have failed
  // before reaching this point.
  DMMensagens->setNovaMensagemNoLog();
}

mjson::JsonPtr TPersisteLog::getLogPorPeriodo(plat::TDateTime primeiroDia, plat::TDateTime ultimoDia) {
  const auto fechar = query->fecharAoSair();
  auto array = mjson::novoArray();
  for (const auto& linha : query->open(kSqlPeriodo, limitesPeriodo(primeiroDia, ultimoDia))) {
    mjson::arrayAdd(*array, lerLinha(linha)->toJSON());
  }
  return array;
}

TConsultaSql TPersisteLog::getSqlLogPorPeriodo(plat::TDateTime primeiroDia, plat::TDateTime ultimoDia) {
  return {kSqlPeriodo, limitesPeriodo(primeiroDia, ultimoDia)};
}

mjson::JsonPtr TPersisteLog::getMensagensDoLog(int idUltimo) {
  TListaLogs lista;
  const auto fechar = query->fecharAoSair();
  plat::db::Result linhas;
  if (idUltimo != 0) {
    // With idUltimo 50 and nothing found, the limits tried are 50, 30, 10 and 0; at 0 the whole
    // table has been asked.
    for (int recuo = 0; recuo <= 500; recuo += 20) {
      const int limite = std::max(idUltimo - recuo, 0);
      linhas = query->open(
          "SELECT id_log, data_hora, tipo_log, mensagem FROM tb_log WHERE id_log > $1 ORDER BY id_log DESC", {limite});
      if (!linhas.empty() || limite == 0) break;
    }
  } else {
    // A null type counts as 0, because NOT IN on null is not true and would drop the line.
    linhas = query->open(
        "SELECT id_log, data_hora, tipo_log, mensagem FROM tb_log WHERE COALESCE(tipo_log, 0) NOT IN (10999, 10008) "
        "ORDER BY id_log DESC LIMIT 20");
  }
  // Both queries answer newest first, so walking backwards gives the oldest first; an empty result
  // starts at -1 and adds nothing.
  for (int i = linhas.size() - 1; i >= 0; --i) lista.getMensagens().add(lerLinha(linhas[i]));
  return lista.toJSON();
}

void TPersisteLog::inserirLogJSON(const nlohmann::ordered_json& json) {
  TLog log;
  log.fromJSON(json);
  // inserir is virtual, so a derived class's override does the writing.
  inserir(log);
}
