/*
 * Reads the index definitions afresh on each call, so the names follow the table currently set.
 */
#include "qwvcl/controls/QWSerchIndices.h"

#include "qwvcl/recordengine/QWDataSource.h"

std::vector<std::string> QWSerchIndices::GetValues() const {
  std::vector<std::string> nomes;
  if (QWTable* tabela = ds_.getTabela())
    for (int i = 0; i < tabela->IndicesDef.Count(); ++i) nomes.push_back(tabela->IndicesDef[i].getDisplayName());
  return nomes;
}
