#pragma once
// The desktop programs' user tables as the server reads them: the user
// register (SENUSU, in the general data folder), the access rights per system
// and group (SENUDET), each user's access log ("GLG" + the user's number in
// three digits + ".QD", in the work group's folder) and the government API
// settings (TBConfSerpro.h).
//
// A module, like its tables, belongs to one thread at a time: each run builds
// its own (building opens no file). The log's per-user file name comes from
// the engine's current user number of the calling thread (vg.NumeroUsuario),
// so whoever opens TBLog sets it first; the engine composes no per-user name
// for numbers of 300 or more.
#include "qwvcl/recordengine/QWTable.h"
#include "server/core/TDM.h"

class TDMUsuarios : public TDM {
 public:
  TDMUsuarios();
  ~TDMUsuarios() override;

  // Puts back the log's two indexes, "Data" (file 1) and "Arquivo" (file 2),
  // when the definition holds another number of indexes; with exactly two it
  // changes nothing.
  void definirIndicesLog();

  QWTable TBUsuarios{"TBUsuarios", "DMUsuarios"};
  QWTable TBDetalhesUsuarios{"TBDetalhesUsuarios", "DMUsuarios"};
  QWTable TBLog{"TBLog", "DMUsuarios"};
  QWTable TBConfSerpro{"TBConfSerpro", "DMUsuarios"};
};

// Each fills a fresh table (in its loading state) with the definition and
// ends its loading; the caller owns the table.
void definirTBUsuarios(QWTable& tabela);
void definirTBDetalhesUsuarios(QWTable& tabela);
// 34-byte records: Codigo at 2, Data at 6, Hora/Minuto/Segundo at 10..12,
// Empresa at 13, Arquivo (9 bytes) at 15, Operacao at 24, Registro at 25,
// Detalhes (memo) at 29.
void definirTBLog(QWTable& tabela);
