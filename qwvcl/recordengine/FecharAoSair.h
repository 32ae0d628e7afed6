#pragma once
// Closes a data source (and its look-up links) on every path out of a scope,
// exceptions included; destroying a data source does not close its links.

class QWDataSource;

// An edit or insert left open is cancelled first, so nothing half-stored is
// posted and the record's edit registry entry is released. Nothing thrown by
// that cancel or close leaves the destructor: after a failed read or write,
// that error is the one to report. `ds` must outlive the guard.
class FecharAoSair {
 public:
  explicit FecharAoSair(QWDataSource& ds) : ds_(ds) {}
  ~FecharAoSair();
  FecharAoSair(const FecharAoSair&) = delete;
  FecharAoSair& operator=(const FecharAoSair&) = delete;

 private:
  QWDataSource& ds_;
};
