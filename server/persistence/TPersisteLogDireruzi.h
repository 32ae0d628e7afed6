#pragma once
// The log data access the task framework uses to write single lines: the same
// insert and new-log signal as TPersisteLog.

#include "server/persistence/TPersisteLog.h"

class TPersisteLogDireruzi : public TPersisteLog {
 public:
  using TPersisteLog::TPersisteLog;

  void inserir(const TLog& log) override;
};
