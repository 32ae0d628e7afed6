#include "qwvcl/recordengine/FecharAoSair.h"

#include "qwvcl/recordengine/QWDataSource.h"

FecharAoSair::~FecharAoSair() {
  try {
    if (ds_.estado() == qwEdit || ds_.estado() == qwInsert) ds_.Cancel();
  } catch (...) {
    // The close below still runs.
  }
  try {
    ds_.Close();
  } catch (...) {
    // See the header.
  }
}
