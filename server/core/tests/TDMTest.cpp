// The start-up data module "DM" and its certificate list.
#include <gtest/gtest.h>

#include "server/core/TDM.h"

TEST(TDM, HoldsTheCertificateList) {
  TDM dm;
  QWTable& t = dm.TBCertificados;
  EXPECT_EQ(t.Name(), "TBCertificados");
  EXPECT_EQ(t.getArquivo(), "CERTIFIC");
  EXPECT_EQ(t.getNomeEstrutura(), "CERTIFICADO");
  EXPECT_EQ(t.DiretorioTipo, tdDadosGerais);
  EXPECT_FALSE(t.Carregando());
  // Size 125 and Status at offset 22 pin the record layout: a field added or resized before Status
  // would move it and fail here.
  EXPECT_EQ(t.getTamanhoRegistro(), 125);
  EXPECT_EQ(t.CamposDef[t.CodCampoTabela("Status")].Offset, 22);
}
