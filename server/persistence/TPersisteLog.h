#pragma once
// Data access of the server's log (tb_log): one line per insert, the lines of
// a period, the poll of the newest lines, the period query of the log export
// and lines that arrive as JSON. Every insert raises the message service's
// new-log flag, so the log display reads the table again.
//
// One object serves one call on one thread, except the one the message
// service keeps, which it uses only under its own lock. Database errors reach
// the caller as plat::db::DatabaseError.

#include <cstdint>
#include <string>

#include "platform/base/DateTime.h"
#include "platform/db/Params.h"
#include "server/model/ModeloJson.h"
#include "server/model/TLog.h"
#include "server/persistence/TDataAccessObject.h"

// A statement and its bound values, for a caller that runs it on its own query.
struct TConsultaSql {
  std::string sql;
  plat::db::Params parametros;
};

class TPersisteLog : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // One row with the line's date and time (to the millisecond), text and
  // type; then the new-log flag. The line stays the caller's; its id is not
  // read back. When the insert fails the flag is left alone.
  virtual void inserir(const TLog& log);
  // The id the next row takes, taken from the table's sequence now: a caller
  // that may have to try an insert again gives each try the same id.
  int64_t reservarId();
  // As inserir, under the id reservarId gave. A row of that id already there
  // means an earlier try was stored though its answer was lost: it is left
  // as it is and nothing is inserted.
  void inserirComId(int64_t id, const TLog& log);

  // The lines from the first day at 00:00 up to, not including, the day after
  // the last day (only the dates of the arguments count), by id, as a JSON
  // array of log objects. A first day after the last selects nothing.
  mjson::JsonPtr getLogPorPeriodo(plat::TDateTime primeiroDia, plat::TDateTime ultimoDia);
  // The same period as a statement (id_log, data_hora, mensagem, tipo_log by
  // id ascending) with its two bound values, for the log export.
  TConsultaSql getSqlLogPorPeriodo(plat::TDateTime primeiroDia, plat::TDateTime ultimoDia);
  // The client's poll, as {"mensagens": [...]} oldest first. With an id: the
  // lines after it, every type; when there are none, the lines after id - 20,
  // id - 40 ... down to id - 500 (0 at the least), until one is found. With
  // 0: the 20 newest lines that are neither debug (10999) nor 10008.
  mjson::JsonPtr getMensagensDoLog(int idUltimo);
  // Inserts the line of a TLog JSON object through this object's inserir.
  // A missing key or a bad "dataHora" raises and inserts nothing.
  void inserirLogJSON(const nlohmann::ordered_json& json);
};
