/*
 * Tells the automatic index from the others by its name and its missing permanent flag.
 */
#include "qwvcl/controls/IndiceAutomatico.h"

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

namespace qwvcl {

bool ehIndiceAutomatico(const QWTable& t, const QWDefineIndices& d) {
  const std::string automatico = t.getCampoChave().empty() ? "CCAuto" : t.getCampoChave();
  return !d.getPermanente() && d.getDisplayName() == automatico;
}

std::string indiceEmVigor(const QWDataSource& ds) {
  const QWTable* t = ds.getTabela();
  const int i = ds.indiceAtual();
  // The position is checked before it is used; without a table or a valid position the source's
  // own index name is returned.
  if (t && i >= 0 && i < t->IndicesDef.Count() && ehIndiceAutomatico(*t, t->IndicesDef[i])) return {};
  return ds.getIndiceNome();
}

}  // namespace qwvcl
