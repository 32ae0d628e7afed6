/*
 * Gives the twelve import tables their definitions in the constructor, so a built object has none
 * left undefined. Code holding raw record bytes, such as the Simples Nacional writers, then passes
 * these tables along to read a field by name.
 */
#include "server/tasks/fiscal/TDMInterligacoesEfqw.h"

#include "server/tasks/fiscal/TabelasFiscais.h"

TDMInterligacoesEfqw::TDMInterligacoesEfqw() {
  definirTBHistoricos(TBHistoricos);
  definirTBConfigInterligacoes(TBConfigInterligacoes);
  definirTBProdutos(TBProdutos);
  definirTBUnidadesMedidas(TBUnidadesMedidas);
  definirTBInformacoesComplementares(TBInformacoesComplementares);
  definirTBObservacoes(TBObservacoes);
  definirTBConversaoCstIpi(TBConversaoCstIpi);
  definirTBFatorConversaoUnidades(TBFatorConversaoUnidades);
  definirTBConversaoNcmTabelasPisCofins(TBConversaoNcmTabelasPisCofins);
  definirTBAjustesSimplesNacional(TBAjustesSimplesNacional);
  definirTBTabelasPisCofins(TBTabelasPisCofins);
  definirTBConversaoNcmSimplesNacional(TBConversaoNcmSimplesNacional);
}
