#pragma once
// Closes a data source (and its look-up links) on every path out of a walk,
// exceptions included; destroying one does not close its links.
#include "qwvcl/recordengine/QWDataSource.h"

struct FecharAoSair {
  QWDataSource& ds;
  ~FecharAoSair() { ds.Close(); }
};
