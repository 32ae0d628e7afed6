#pragma once
// The data module of the payroll program's eSocial tables: the start table
// INIESOC of an environment folder, the closing panel PNESOC, the event log
// ESOCLOG, the payroll company table and CERTWIN. The first three come from
// the structure files read at the program's start (EstruturasGoverno.h); the
// last two from their definition functions. The module holds definitions
// only and opens nothing.
//
// Like its tables, a module belongs to one thread: the server builds one per
// run of a task that uses it, WebServiceVorn one for its main thread.
#include <string>

#include "qwvcl/recordengine/QWTable.h"

class TDMESocial {
 public:
  // Throws when the structure files were not loaded.
  TDMESocial();
  ~TDMESocial();
  TDMESocial(const TDMESocial&) = delete;
  TDMESocial& operator=(const TDMESocial&) = delete;

  QWTable TBInieSoc{"TBInieSoc", "DMESocial"};
  QWTable TBPaineleSocial{"TBPaineleSocial", "DMESocial"};
  QWTable TBeSocLog{"TBeSocLog", "DMESocial"};
  QWTable TBEmpresasDP{"TBEmpresasDP", "DMESocial"};
  QWTable TBConfCertificadosWindows{"TBConfCertificadosWindows", "DMESocial"};

  // The environment folder ("ESOCIAL\" or "ESOCIAL-PRE_FICTICIOS\").
  void setDiretorio(const std::string& pasta) { pastaDoAmbiente = pasta; }
  // The engine's current company folder (this thread's) + the environment.
  std::string getDiretorioEsocLog() const;
  // The engine's main folder (this thread's) + the environment.
  std::string getDiretorioIniEsoc() const;

 private:
  std::string pastaDoAmbiente;
};
