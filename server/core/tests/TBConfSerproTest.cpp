// The government API settings table against the desktop programs' layout.
#include "server/core/cadastro/TBConfSerpro.h"

#include <gtest/gtest.h>

#include "qwvcl/recordengine/QWTable.h"

// Fields lie back to back from offset 2: 2+4=6, 6+20=26, and so on to 461+250=711, one byte short
// of the 712-byte record. Changing one size shifts each offset after it.
TEST(TBConfSerpro, TheRecordMatchesTheDesktopLayout) {
  QWTable t("TBConfSerpro");
  definirTBConfSerpro(t);
  EXPECT_EQ(t.getArquivo(), "SERPCONF");
  EXPECT_EQ(t.DiretorioTipo, tdExplicito);
  EXPECT_EQ(t.NomeOpcao, "Configura\u00e7\u00f5es Acesso ao Serpro");
  EXPECT_EQ(t.getTamanhoRegistro(), 712);
  const struct {
    const char* campo;
    int offset;
    int bytes;
  } casos[] = {{"Indice", 2, 4},
               {"InscricaoContratante", 6, 20},
               {"CaminhoCertificadoOLD", 26, 51},
               {"SenhaCertificado", 77, 31},
               {"ConsumerKey", 108, 51},
               {"ConsumerSecret", 159, 51},
               {"CaminhoCertificado", 210, 251},
               {"Espaco", 461, 250}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    // A negative code means the name is unknown; stopping here keeps it from being used as an
    // index into CamposDef.
    ASSERT_GE(t.CodCampoTabela(c.campo), 0);
    QWDefineCampos& d = t.CamposDef[t.CodCampoTabela(c.campo)];
    EXPECT_EQ(d.Offset, c.offset);
    EXPECT_EQ(d.getTamanhoTotal(), c.bytes);
  }
}
