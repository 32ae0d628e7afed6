#pragma once
// The data module the server creates at start-up under the name "DM": its one
// table is the certificate list (TBCertificados.h). It has no fields or
// operations of its own; the users data module of the data-protection
// subsystem derives from it.
//
// Like every table, its table belongs to one thread at a time: an object is
// not shared between threads. The daily certificate scan builds its own table.
#include "qwvcl/recordengine/QWTable.h"

class TDM {
 public:
  TDM();
  virtual ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  QWTable TBCertificados{"TBCertificados", "DM"};
};
