#pragma once
// The monthly table of NF-e vault documents of a fiscal-books company. One
// object is one definition, built by the run that uses it and kept on its
// thread (see TDMInterligacoesEfqw.h).
#include "qwvcl/recordengine/QWTable.h"

class TDMFechamentoCofre {
 public:
  TDMFechamentoCofre();
  TDMFechamentoCofre(const TDMFechamentoCofre&) = delete;
  TDMFechamentoCofre& operator=(const TDMFechamentoCofre&) = delete;

  QWTable TBDocumentosCofre{"TBDocumentosCofre"};
};
