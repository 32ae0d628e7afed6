// The import file's field conventions and the small readers several records
// share: numbers, dates, the document situation, the payment indicator and
// FUNRURAL, and the guard every field value passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

namespace {

// Wraps a fragment of infNFe in the envelope and namespace of a processed NF-e, so the readers
// meet the nesting of a real file. The result is a unique_ptr because the document under test
// takes ownership of it.
std::unique_ptr<plat::xml::Document> doc(const std::string& corpo) {
  return std::make_unique<plat::xml::Document>(plat::xml::Document::parse(
      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe>" + corpo + "</infNFe></NFe></nfeProc>"));
}

}  // namespace

// Pads with zeros up to n decimals and never cuts: "12,5" becomes "12,50", but "3,14159" asked for
// two stays whole. An empty text counts as zero.
TEST(CamposImportacao, CompletarDecimais) {
  struct Caso {
    const char* texto;
    int n;
    const char* esperado;
  };
  for (const Caso& c :
       {Caso{"", 2, "0,00"}, Caso{"7", 5, "7,00000"}, Caso{"3,14159", 2, "3,14159"}, Caso{"5", 4, "5,0000"},
        Caso{"5", 2, "5,00"}, Caso{"12,5", 2, "12,50"}, Caso{"100", 2, "100,00"}, Caso{"0,1000", 4, "0,1000"}})
    EXPECT_EQ(TDocumentoImportacaoNfeRegistros::completarDecimais(c.texto, c.n), c.esperado) << c.texto << " " << c.n;
}

// Takes the date as written and drops time and offset without converting the zone. The flag puts
// the year first; a month without a day then gives six digits, and an empty text stays empty.
TEST(CamposImportacao, FormatarDataXml) {
  struct Caso {
    const char* texto;
    bool invertida;
    const char* esperado;
  };
  for (const Caso& c : {Caso{"2024-03-15T10:30:00-03:00", false, "15032024"}, Caso{"2026-01", true, "202601"},
                        Caso{"2024-03-15", true, "20240315"}, Caso{"", false, ""}, Caso{"", true, ""}})
    EXPECT_EQ(TTarefaImportacaoNfe::formatarDataXml(c.texto, c.invertida), c.esperado) << c.texto;
}

// The decimal mark is a comma and thousands get no separator, as the import file expects its
// amounts.
TEST(CamposImportacao, ValoresEmDuasCasas) {
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(1234.5), "1234,50");
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(0), "0,00");
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(1090.91), "1090,91");
  // Ties go away from zero on the exact binary value.
  EXPECT_DOUBLE_EQ(TDocumentoImportacaoNfeRegistros::arredondar(0.125), 0.13);
  // The double nearest to 1.005 lies slightly below it, so this is no tie and goes down to 1.00,
  // whereas 0.125 is exact and goes up to 0.13.
  EXPECT_DOUBLE_EQ(TDocumentoImportacaoNfeRegistros::arredondar(1.005), 1.00);
}

// Cancelled gives 02 and an ordinary document 00. Series 895 and 915 give 08, but 900, which lies
// between them, does not, so the special series are not one unbroken range. A reference to a
// fiscal coupon gives 08 on an outgoing document and 00 on an incoming one.
TEST(CamposImportacao, SituacaoDoDocumento) {
  struct Caso {
    const char* ide;
    bool entrada, cancelado;
    const char* esperado;
  };
  for (const Caso& c : {
           Caso{"<serie>895</serie>", false, false, "08"},
           Caso{"<serie>915</serie>", true, false, "08"},
           Caso{"<serie>1</serie>", false, true, "02"},
           Caso{"<serie>1</serie><NFref><refECF><mod>2D</mod><nECF>3</nECF></refECF></NFref>", false, false, "08"},
           Caso{"<serie>1</serie><NFref><refECF><mod>2D</mod><nECF>3</nECF></refECF></NFref>", true, false, "00"},
           Caso{"<serie>1</serie>", false, false, "00"},
           Caso{"<serie>900</serie>", false, false, "00"},
       }) {
    // Task and document are rebuilt per case, because the direction is kept in the task's
    // parameters and would otherwise leak into the next case.
    TTarefaImportacaoNfe t;
    TDocumentoImportacaoNfe documento{t};
    TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
    d.Documento = doc(std::string("<ide>") + c.ide + "</ide>");
    t.getParametros().setEntrada(c.entrada);
    EXPECT_EQ(d.obterSituacaoDocumento(d.Documento->root().findFirst("ide"), c.cancelado), c.esperado) << c.ide;
  }
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  d.Documento = doc("<ide><serie>A1</serie></ide>");
  // A series that is not a number raises an exception instead of passing as an ordinary document.
  EXPECT_THROW(d.obterSituacaoDocumento(d.Documento->root().findFirst("ide"), false), plat::Exception);
}

// The answer is indPag plus one: 0 gives 1 and 1 gives 2. With no payment group, or one without
// indPag, it is 3.
TEST(CamposImportacao, IndicadorDePagamento) {
  struct Caso {
    const char* corpo;
    int esperado;
  };
  for (const Caso& c : {Caso{"", 3}, Caso{"<pag><detPag><tPag>01</tPag></detPag></pag>", 3},
                        Caso{"<pag><detPag><indPag>0</indPag></detPag></pag>", 1},
                        Caso{"<pag><detPag><indPag>1</indPag></detPag></pag>", 2}}) {
    TTarefaImportacaoNfe t;
    TDocumentoImportacaoNfe documento{t};
    TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
    d.Documento = doc(c.corpo);
    EXPECT_EQ(d.obterIndicadorPagamento(), c.esperado) << c.corpo;
  }
}

// Reads the amount that follows a key word in the free text, provided FUNRURAL is mentioned, in
// whatever case. Dots group thousands and the comma starts the cents: "R$ 1.234,56" gives 1234.56,
// the currency sign being passed over. The key BASE also reaches the number across the word
// CALCULO. A text without FUNRURAL, or without an amount, gives 0.
TEST(CamposImportacao, ValorFunrural) {
  struct Caso {
    const char* infAdic;
    const char* chave;
    double esperado;
  };
  for (const Caso& c : {
           Caso{"<infCpl>PRODUTOR RURAL FUNRURAL VALOR 2.500,00 BASE 125.000,00</infCpl>", "VALOR", 2500.00},
           Caso{"<infCpl>PRODUTOR RURAL FUNRURAL VALOR 2.500,00 BASE 125.000,00</infCpl>", "BASE", 125000.00},
           Caso{"<infAdFisco>funrural: valor R$ 1.234,56</infAdFisco>", "VALOR", 1234.56},
           Caso{"<infAdFisco>FUNRURAL VALOR 300,00 BASE 20.000,00</infAdFisco>", "BASE", 20000.00},
           // Whole reais when no separator is followed by the cents: "VALOR
           // 100" is 100.00 (not 1.00), "FUNRURAL VALOR 35" 35.00 (not 0.35)
           // and "BASE CALCULO 20000" 20000.00, as stated.
           Caso{"<infCpl>FUNRURAL VALOR 100</infCpl>", "VALOR", 100.00},
           Caso{"<infCpl>RETIDO FUNRURAL FUNRURAL VALOR 35</infCpl>", "VALOR", 35.00},
           Caso{"<infCpl>FUNRURAL BASE CALCULO 20000</infCpl>", "BASE CALCULO", 20000.00},
           Caso{"<infCpl>FUNRURAL BASE CALCULO 20000</infCpl>", "BASE", 20000.00},
           Caso{"<infCpl>FUNRURAL VALOR 12,5 FIM</infCpl>", "VALOR", 12.50},
           // The tax authority's text wins; the taxpayer's is read only
           // when the former lacks the word.
           Caso{"<infAdFisco>FUNRURAL VALOR 10,00</infAdFisco><infCpl>FUNRURAL VALOR 99,00</infCpl>", "VALOR", 10},
           Caso{"<infAdFisco>NADA</infAdFisco><infCpl>FUNRURAL VALOR 99,00</infCpl>", "VALOR", 99},
           Caso{"<infCpl>VALOR 300,00</infCpl>", "VALOR", 0},
           Caso{"<infCpl>FUNRURAL RETIDO</infCpl>", "VALOR", 0},
       }) {
    TTarefaImportacaoNfe t;
    TDocumentoImportacaoNfe documento{t};
    TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
    // Both texts sit in one infAdic, so a case can supply either of them or both.
    d.Documento = doc(std::string("<infAdic>") + c.infAdic + "</infAdic>");
    EXPECT_DOUBLE_EQ(d.extrairValorFunrural(c.chave), c.esperado) << c.infAdic << " / " << c.chave;
  }
}

TEST(CamposImportacao, FunruralSoDeEntradas) {
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  d.Documento = doc("<infAdic><infCpl>FUNRURAL VALOR 2.500,00 BASE 125.000,00</infCpl></infAdic>");
  t.getParametros().setEntrada(true);
  d.calcularValorFunrural();
  EXPECT_DOUBLE_EQ(d.getValorFunrural(), 2500.00);
  // The same document is calculated again as an outgoing one: the 2500.00 found before must be
  // reset to 0, not left standing.
  t.getParametros().setEntrada(false);
  d.calcularValorFunrural();
  EXPECT_DOUBLE_EQ(d.getValorFunrural(), 0);
}

// Bars delimit fields and a line break ends a record, so neither may survive inside a value. The
// bar is removed, and carriage return and line feed become one blank each.
TEST(CamposImportacao, UmValorNuncaCortaORegistro) {
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  d.escreverCampo("C170");
  // Here "\r\n" turns into two blanks and the final "\n" into one, while the tab is kept.
  d.escreverCampo("ARROZ|TIPO 1\r\nPACOTE\tFARDO\n");
  // An empty value still takes its place, seen as two bars in a row; dropping it would shift the
  // fields after it.
  d.escreverCampo("");
  d.encerrarRegistro();
  EXPECT_EQ(d.Arquivo, "|C170|ARROZTIPO 1  PACOTE\tFARDO ||\r\n");
  std::string outro;
  d.escreverCampo("0190", outro);
  // Given no target, this field does not land in outro, which therefore closes with its single
  // field.
  d.escreverCampoOuVazio("UN", true);
  d.encerrarRegistro(outro);
  EXPECT_EQ(outro, "|0190|\r\n");
  // True means leave empty: the flag blanks the value whatever it holds.
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::valorOuVazio("10,00", true), "");
  EXPECT_EQ(TDocumentoImportacaoNfeRegistros::valorOuVazio("10,00", false), "10,00");
}

// The closing record states the number of records including itself, so the count must go up before
// it is written: 56 before it, 57 in its field and in the counter afterwards.
TEST(CamposImportacao, Registro9999ContaASiMesmo) {
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  for (int i = 0; i < 56; ++i) d.incrementarQuantidadeRegistros();
  d.gerarRegistro9999();
  EXPECT_EQ(d.Arquivo, "|9999|57|\r\n");
  EXPECT_EQ(d.getQuantidadeRegistros(), 57);
}
