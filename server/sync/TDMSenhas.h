#pragma once
// The desktop programs' users table (CONFENT of the main folder), which the
// record engine reads when the "Master" user may move a lock date for the
// rest of the run. The program makes one at start-up that lives to the end.
//
// The constructor registers the table's definition with the engine
// (QWSenhas), which builds a table of its own for each search in the asking
// thread's main folder, and the destructor withdraws it, so at most one
// object may exist at a time. The object's own table, like any, belongs to
// one thread.
#include "qwvcl/recordengine/QWTable.h"

class TDMSenhas {
 public:
  TDMSenhas();
  virtual ~TDMSenhas();
  TDMSenhas(const TDMSenhas&) = delete;
  TDMSenhas& operator=(const TDMSenhas&) = delete;

  QWTable TBSenhas{"TBSenhas"};
};

// Fills a fresh table (in its loading state) with the users table's
// definition and ends its loading.
void definirTBSenhas(QWTable& t);
