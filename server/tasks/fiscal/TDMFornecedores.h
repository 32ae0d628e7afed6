#pragma once
// The fiscal-books suppliers and their supplier-product links, as the NF-e
// import finds and creates them. One object is one set of definitions, built
// per task run and kept on its thread (see TDMInterligacoesEfqw.h).
#include "qwvcl/recordengine/QWTable.h"

class TDMFornecedores {
 public:
  TDMFornecedores();
  TDMFornecedores(const TDMFornecedores&) = delete;
  TDMFornecedores& operator=(const TDMFornecedores&) = delete;

  QWTable TBVinculosProdutos{"TBVinculosProdutos"};
  QWTable TBFornecedores{"TBFornecedores"};
};
