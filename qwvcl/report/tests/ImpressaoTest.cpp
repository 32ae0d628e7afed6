// The printer setup, the page's place on the printer page and the text
// printer's options and line rewriting.
#include <gtest/gtest.h>

#include "qwvcl/report/CatalogoImpressoras.h"
#include "qwvcl/report/QWRImpressao.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::erroDe;

namespace {

Impressora impressora(const std::string& nome, std::vector<std::string> papeis = {"A4", "Letter"}) {
  return Impressora{"fila", nome, "Generic PostScript", std::move(papeis)};
}

CabecalhoImpressao grafico(int altura = 2794, int largura = 2100) {
  CabecalhoImpressao h;
  h.altura = altura;
  h.largura = largura;
  return h;
}

// Without a marker the strip runs from 240 to 4800, and in these rows only alternPage 3 on an even
// page moves it, to 132 and 4572. AJMGESQ and AJMGDIR values replace those margins: the left edge
// is the ESQ value and the right edge is 4800 less both values. So 10 and 20 give 10 and 4770,
// unmirrored even on page 2. The X in AJMGESQ1X5 does not count, which leaves 15.
TEST(Impressao, PageStandsBetweenMarginsMirroredOnEvenPages) {
  struct Caso {
    int alternPage, pagina;
    const char* nome;
    int left, right;
  } casos[] = {
      {3, 1, "HP", 240, 4800},
      {3, 2, "HP", 132, 4572},
      {0, 2, "HP", 240, 4800},
      {1, 3, "HP", 240, 4800},
      {0, 1, "HP AJMGESQ0150", 150, 4650},
      {0, 1, "HP AJMGESQ1X5", 15, 4785},
      {0, 1, "HP AJMGDIR0100", 0, 4700},
      {3, 2, "AJMGESQ0010 AJMGDIR0020", 10, 4770},
  };
  for (const Caso& c : casos) {
    ConfiguracaoImpressao cfg = configuraImpressora(grafico(), impressora(c.nome));
    const FaixaPagina f = faixaPagina(4800, 2400, 30, 60, c.alternPage, c.pagina, cfg);
    EXPECT_EQ(f.left, c.left) << c.nome << " " << c.pagina;
    EXPECT_EQ(f.right, c.right) << c.nome << " " << c.pagina;
  }
}

// A tenth of 4800 is 480, and the limit itself is allowed: 480 passes on both sides while 481 is
// refused.
TEST(Impressao, AdjustmentAboveATenthOfThePageIsRefused) {
  struct Caso {
    const char* nome;
    const char* erro;
  } casos[] = {
      {"HP AJMGDIR0500", "Margem direita definida \u00e9 inv\u00e1lida. M\u00e1ximo:480"},
      {"HP AJMGESQ0481", "Margem esquerda definida \u00e9 inv\u00e1lida. M\u00e1ximo:480"},
      {"HP AJMGESQ0480 AJMGDIR0480", ""},
  };
  for (const Caso& c : casos) {
    // Set up outside erroDe, so the refusal has to come from faixaPagina: the setup accepts the
    // marker, and the value is checked against the page later.
    const ConfiguracaoImpressao cfg = configuraImpressora(grafico(), impressora(c.nome));
    EXPECT_EQ(erroDe([&] { faixaPagina(4800, 2400, 30, 60, 0, 1, cfg); }), c.erro) << c.nome;
  }
}

TEST(Impressao, DriverWithMoreThan127PapersIsRefused) {
  EXPECT_EQ(erroDe([] { configuraImpressora(grafico(), impressora("HP", std::vector<std::string>(128, "X"))); }),
            "Drive de Impressora com muitos pap\u00e9is pr\u00e9-definidos");
  // 127 papers is the last accepted count, so the two calls pin both sides of the limit.
  EXPECT_EQ(erroDe([] { configuraImpressora(grafico(), impressora("HP", std::vector<std::string>(127, "X"))); }), "");
}

TEST(Impressao, ModeRecordFromHeaderAndName) {
  struct Caso {
    const char* nome;
    CabecalhoImpressao h;
    std::vector<std::string> papeis;
    RegistroModo esperado;
    bool naoFixado;
  };
  CabecalhoImpressao texto = grafico(2794, 2100);
  texto.modoTexto = true;
  CabecalhoImpressao deitado = grafico(2970, 2100);
  // The header counts orientation from 0 and the mode record from 1, so this is expected as 2.
  // Width and length are not swapped.
  deitado.orientacao = 1;
  // The height here excludes the reduction: 2159 + 635 = 2794, and only with that sum does the
  // width 2147 become 2050.
  CabecalhoImpressao reduzido = grafico(2159, 2147);
  reduzido.reducaoAltura = 635;
  CabecalhoImpressao definido = grafico(2794, 2100);
  definido.papelDefinido = true;
  // CNV10 takes the first match in list order, whatever the letter case, so "a4 Extra" wins over
  // the later "A4". A paper found by name leaves width and length at 0 and unmarked, while a
  // custom size leaves the name empty.
  const Caso casos[] = {
      // A custom size from the header, length marked unless CNV14.
      {"HP", grafico(2970, 2100), {"A4"}, {"", 2100, 2970, true, true, 1, 0}, false},
      {"HP CNV14", grafico(2970, 2100), {"A4"}, {"", 2100, 2970, true, false, 1, 2}, false},
      // The A4 search runs with CNV10, for 2794 and 2921 only.
      {"hp cnv10", grafico(2794, 2100), {"Letter", "a4 Extra", "A4"}, {"a4 Extra", 0, 0, false, false, 1, 0}, false},
      {"HP CNV10", definido, {"A4"}, {"A4", 0, 0, false, false, 1, 0}, false},
      {"HP CNV10", grafico(2970, 2100), {"A4"}, {"", 2100, 2970, true, true, 1, 0}, false},
      // The reduction joins the height; 2147 wide on letter height is 2050.
      {"HP", reduzido, {"A4"}, {"", 2050, 2794, true, true, 1, 0}, false},
      {"HP", deitado, {"A4"}, {"", 2100, 2970, true, true, 2, 0}, false},
      // Text mode: a sheet of 13716 by 2794, no duplex markers.
      {"EPSON CNV12", texto, {"A4"}, {"", 13716, 2794, true, true, 1, 0}, false},
      // Duplex: a later marker wins.
      {"HP CNV11", grafico(), {"A4"}, {"", 2100, 2794, true, true, 1, 2}, false},
      {"HP CNV12", grafico(), {"A4"}, {"", 2100, 2794, true, true, 1, 3}, false},
      {"HP CNV11 CNV13", grafico(), {"A4"}, {"", 2100, 2794, true, true, 1, 1}, false},
      // No paper at all: nothing fixed, the warning.
      {"HP", grafico(), {}, {"", 0, 0, false, false, 1, 0}, true},
  };
  for (const Caso& c : casos) {
    const ConfiguracaoImpressao r = configuraImpressora(c.h, impressora(c.nome, c.papeis));
    const RegistroModo& m = r.modo;
    const RegistroModo& e = c.esperado;
    EXPECT_EQ(m.papel, e.papel) << c.nome;
    EXPECT_EQ(m.larguraPapel, e.larguraPapel) << c.nome;
    EXPECT_EQ(m.comprimentoPapel, e.comprimentoPapel) << c.nome;
    EXPECT_EQ(m.larguraFixada, e.larguraFixada) << c.nome;
    EXPECT_EQ(m.comprimentoFixado, e.comprimentoFixado) << c.nome;
    EXPECT_EQ(m.orientacao, e.orientacao) << c.nome;
    EXPECT_EQ(m.duplex, e.duplex) << c.nome;
    EXPECT_EQ(r.papelNaoFixado, c.naoFixado) << c.nome;
  }
}

// The rows fit digits read by their place after CNV: a first 1 sets initOff, a second 1 turns
// accent translation off, a third 1 sets semNegrito. So CNV0110 changes only the last two. A first
// 2 sets initOff and bruto, but it needs a character after it: CNV20 has one, while CNV2 at the
// end of the name changes nothing.
TEST(Impressao, TextOptionsFromThePrinterName) {
  struct Caso {
    const char* nome;
    bool initOff, bruto, acentos, semNegrito, notFont10;
  } casos[] = {
      {"Matricial CNV1 0", true, false, true, false, false},    {"Matricial CNV2", false, false, true, false, false},
      {"Matricial", false, false, true, false, false},          {"Matricial cnv111", true, false, false, true, false},
      {"Matricial CNV20", true, true, true, false, false},      {"Matricial CNV0110", false, false, false, true, false},
      {"Matricial notfont10", false, false, true, false, true},
  };
  for (const Caso& c : casos) {
    const OpcoesTexto o = opcoesTexto(c.nome);
    EXPECT_EQ(o.initOff, c.initOff) << c.nome;
    EXPECT_EQ(o.bruto, c.bruto) << c.nome;
    EXPECT_EQ(o.traduzAcentos, c.acentos) << c.nome;
    EXPECT_EQ(o.semNegrito, c.semNegrito) << c.nome;
    EXPECT_EQ(o.notFont10, c.notFont10) << c.nome;
  }
}

// NOTFONT10 puts B0 4D where B0 50 stood. With CNV1 0 added the line ends in B2 35, which is what
// CNV1 0 alone gives for B0 4D in the third row, so the swap acts as if it came first.
TEST(Impressao, TextLineRewrittenForThePrinter) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: \xAD
  // directly followed by the letter a would be read as one longer escape.
  struct Caso {
    const char* nome;
    std::string linha, esperado;
  } casos[] = {
      {"CNV1 0", "\xB0\x47\xAF\xB0\x50\xAD", "\xAF\xB2\x34"},
      {"CNV1 0", "\xB0\x48\xAE\xB0\x50\xAC", "\xB2\x30\xAC"},
      {"CNV1 0", "\xB0\x48\xAF\xB0\x4D\xAD", "\xAF\xB2\x35"},
      {"CNV1 0", "\xB0\x48\xAF\xB0\x50\xAE", "\xAF\xB2\x30"},
      {"", "A\xE7\xE3o", "Ac\xAB,a\xAB~o"},
      {"CNV110", "A\xE7\xE3o", "A\xE7\xE3o"},
      {"", "x\xAA\xAAy\xAB", "xy\xAB"},
      {"CNV001",
       "\xB0\x47\xAF\xB0\x50\xAD"
       "a\xB0\x48",
       "\xAF\xB0\x50\xAD"
       "a"},
      {"NOTFONT10", "\xB0\x47\xAF\xB0\x50\xAD", "\xB0\x47\xAF\xB0\x4D\xAD"},
      {"NOTFONT10 CNV1 0", "\xB0\x47\xAF\xB0\x50\xAD", "\xB0\x47\xAF\xB2\x35"},
      {"CNV2 0",
       "\xB0\x47\xAF\xB0\x50\xAD"
       "a\r\n\f\xAC",
       "a"},
  };
  for (const Caso& c : casos) EXPECT_EQ(textoParaImpressora(c.linha, opcoesTexto(c.nome)), c.esperado) << c.nome;
}

}  // namespace
