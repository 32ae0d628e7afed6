/*
 * Gives both supplier tables their definitions as the object is built.
 */
#include "server/tasks/fiscal/TDMFornecedores.h"

#include "server/tasks/fiscal/TabelasFiscais.h"

TDMFornecedores::TDMFornecedores() {
  definirTBVinculosProdutos(TBVinculosProdutos);
  definirTBFornecedores(TBFornecedores);
}
