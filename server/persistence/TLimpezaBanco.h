#pragma once
// The weekly trim of the server's history: log rows older than 30 days, runs
// of schedules older than 20 days with their task history and backup rows
// (runs of yearly schedules are kept), and messages older than 20 days with
// their deliveries. Each age counts from today, or from the day of the
// table's newest row when that is earlier, so a clock set ahead trims no more
// than the right clock would; a warning line (tb_log) says when the two differ
// by more than a day.
//
// Whether it is due lives in "pdLim.QD" in the program's folder: one line,
// the date of the last trim as yyyymmdd followed by CR LF. The file is
// rewritten with today's date as soon as the trim is found due, before it
// runs, so a trim that fails is not tried again for a week.
//
// The trim deletes in one transaction of its own on the given connection
// (which must not be inside one): it all happens or nothing does.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/DateTime.h"

namespace plat::db {
class Connection;
}

class TLimpezaBanco {
 public:
  using Aviso = std::function<void(const std::string&)>;

  TLimpezaBanco(plat::db::Connection& conexao, std::filesystem::path pasta, plat::TDateTime hoje, Aviso aviso = {});

  // Trims when due; true when it ran. Throws plat::Exception when pdLim.QD
  // cannot be read or written or holds no number, and the database's error
  // when a statement fails (nothing deleted then).
  bool limparBanco();

  // The due test alone: creates the file when missing; when due, writes
  // today's date into it and answers true. At least 7 days must separate
  // the stored date from today, in either direction.
  bool limpezaDevida();

  static constexpr const char* kArquivo = "pdLim.QD";
  static constexpr const char* kAviso =
      "Executando limpeza no Banco de Dados.\nEsse processo pode demorar. Aguarde.... ";

 private:
  void limpar();

  plat::db::Connection& fConexao;
  std::filesystem::path fPasta;
  plat::TDateTime fHoje;
  Aviso fAviso;
};
