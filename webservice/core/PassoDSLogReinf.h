#pragma once
// The cursor of one step of the EFD-Reinf send cycle, private to the task's
// units: made and opened at the step's start, published as the task's DSLog
// for the step's length, and closed however the step ends (indexes rebuilt
// first when the step wrote through it), leaving DSLog null between steps.

#include <memory>

#include "qwvcl/recordengine/QWDataSource.h"
#include "webservice/core/TTarefaReinfController.h"

class TTarefaReinfController::PassoDSLog {
 public:
  // `publicado` is the task's DSLog; it must outlive this object.
  PassoDSLog(std::unique_ptr<QWDataSource> ds, QWDataSource*& publicado);
  ~PassoDSLog();
  PassoDSLog(const PassoDSLog&) = delete;
  PassoDSLog& operator=(const PassoDSLog&) = delete;

  bool aberto() const { return ds_ != nullptr; }
  QWDataSource& ds() { return *ds_; }
  // The closing rebuilds the table's indexes (no question, no request for
  // the folder's exclusivity).
  void marcarReindexar() { reindexar_ = true; }

 private:
  std::unique_ptr<QWDataSource> ds_;
  QWDataSource*& publicado_;
  bool reindexar_ = false;
};
