#pragma once
// The log export of the server window: the log rows of a period of days
// written as a CSV file for the office (Windows-1252, CR LF, ";" after every
// value, no quoting). The window TfrmSalvarLog only picks the days and the
// file and shows the progress and the result.
//
// Main thread; the export runs its own query on a connection of "pg_qw".

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

class TSalvarLog {
 public:
  // Called before each row is written: the row's number (1-based) and the
  // number of rows; the window moves its progress bar and lets events run.
  using Progresso = std::function<void(int atual, int total)>;

  // The name chosen in the save dialog, with ".csv" appended when it does
  // not hold ".csv" in that exact case.
  static std::string nomeArquivo(std::string escolhido);

  // The text of a log type in the Tipo column.
  static std::string nomeTipoLog(int tipoLog);

  // One line of the file (UTF-8, without its line end): the values with the
  // message's line breaks turned into spaces and its ";" into ",".
  static std::string linha(int64_t idLog, plat::TDateTime dataHora, std::string_view mensagem, int tipoLog);

  // Writes the rows of tb_log from the first day at 00:00 to the end of the
  // last day, by id, to `arquivo` (replaced). Throws plat::Exception "A data
  // final não pode ser anterior a data inicial" when the last day comes
  // before the first (nothing written); a file or database error leaves the
  // lines written so far and reaches the caller. Answers the completion
  // message to show.
  static std::string exportar(plat::TDateTime inicial, plat::TDateTime final_, const std::filesystem::path& arquivo,
                              const Progresso& progresso = {});
};
