#pragma once
// The trims of the server's history, both counting every age from one
// reference (TReferenciaLimpeza), never from the machine's clock alone: a
// clock set ahead, before the start or while the server runs, trims no more
// than the right clock would. A warning line (tb_log) says when the clock and
// the reference differ by more than a day.
//
// The weekly trim (limparBanco, at start-up): log rows older than 30 days,
// runs of schedules older than 20 days with their task history and backup
// rows (runs of yearly schedules are kept), and messages older than 20 days
// with their deliveries. Whether it is due lives in "pdLim.QD" in the
// program's folder: one line, the date of the last trim as yyyymmdd followed
// by CR LF. The file is rewritten with today's date as soon as the trim is
// found due, before it runs, so a trim that fails is not tried again for a
// week. It deletes in one transaction of its own on the given connection
// (which must not be inside one): it all happens or nothing does.
//
// The daily trim (limparDadosAntigos, the scheduler's): log rows, messages
// and task history older than 30 days (runs of yearly schedules kept), then
// all but the 50,000 newest message ids; statement by statement.

#include <filesystem>
#include <functional>
#include <string>

namespace plat::db {
class Connection;
}
class TReferenciaLimpeza;

class TLimpezaBanco {
 public:
  using Aviso = std::function<void(const std::string&)>;

  // `pasta`: where pdLim.QD lives (the weekly trim's only). `referencia`
  // must outlive the object; its clock's today decides whether the weekly
  // trim is due.
  TLimpezaBanco(plat::db::Connection& conexao, std::filesystem::path pasta, TReferenciaLimpeza& referencia,
                Aviso aviso = {});

  // Trims when due; true when it ran. Throws plat::Exception when pdLim.QD
  // cannot be read or written or holds no number, and the database's error
  // when a statement fails (nothing deleted then).
  bool limparBanco();

  // The due test alone: creates the file when missing; when due, writes
  // today's date into it and answers true. At least 7 days must separate
  // the stored date from today, in either direction.
  bool limpezaDevida();

  // The daily trim; the database's error when a statement fails (what the
  // statements before it deleted stays deleted).
  void limparDadosAntigos();

  static constexpr const char* kArquivo = "pdLim.QD";
  static constexpr const char* kAviso =
      "Executando limpeza no Banco de Dados.\nEsse processo pode demorar. Aguarde.... ";

 private:
  void limpar();

  plat::db::Connection& fConexao;
  std::filesystem::path fPasta;
  TReferenciaLimpeza& fReferencia;
  Aviso fAviso;
};
