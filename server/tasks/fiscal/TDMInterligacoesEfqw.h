#pragma once
// The fiscal-books tables the NF-e import reads and fills: histories,
// integration settings, products, units, complementary information,
// observations and the conversion and adjustment tables.
//
// One object is one set of table definitions (TabelasFiscais.h); building it
// opens no file. A table and the data sources on it belong to one thread at a
// time, so each task run builds the modules it uses and never shares them.
#include "qwvcl/recordengine/QWTable.h"

class TDMInterligacoesEfqw {
 public:
  TDMInterligacoesEfqw();
  TDMInterligacoesEfqw(const TDMInterligacoesEfqw&) = delete;
  TDMInterligacoesEfqw& operator=(const TDMInterligacoesEfqw&) = delete;

  QWTable TBHistoricos{"TBHistoricos"};
  QWTable TBConfigInterligacoes{"TBConfigInterligacoes"};
  QWTable TBProdutos{"TBProdutos"};
  QWTable TBUnidadesMedidas{"TBUnidadesMedidas"};
  QWTable TBInformacoesComplementares{"TBInformacoesComplementares"};
  QWTable TBObservacoes{"TBObservacoes"};
  QWTable TBConversaoCstIpi{"TBConversaoCstIpi"};
  QWTable TBFatorConversaoUnidades{"TBFatorConversaoUnidades"};
  QWTable TBConversaoNcmTabelasPisCofins{"TBConversaoNcmTabelasPisCofins"};
  QWTable TBAjustesSimplesNacional{"TBAjustesSimplesNacional"};
  QWTable TBTabelasPisCofins{"TBTabelasPisCofins"};
  QWTable TBConversaoNcmSimplesNacional{"TBConversaoNcmSimplesNacional"};
};
