// The forms an NF-e must have before the import converts it.
#include "server/tasks/fiscal/FormatoNfe.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"

// A value passes with 1 to 15 integer digits, optionally followed by a point and up to 10
// decimals. Leading zeros are allowed, so "007.5" passes.
TEST(FormatoNfe, DecimaisNaFormaDaNFe) {
  for (const char* v : {"0", "10", "10.00", "0.0001", "123456789012345", "1.1234567890", "007.5"})
    EXPECT_TRUE(isDecimalNfe(v)) << v;
  // Both limits are tested one digit beyond: 16 integer digits and 11 decimals fail. Signs,
  // exponents, surrounding blanks, a trailing newline and a bare point on either side fail too, so
  // a caller must not expect any trimming.
  for (const std::string& v :
       {std::string("1e309"), std::string("NaN"), std::string("INF"), std::string("inf"), std::string("-10.00"),
        std::string("+10.00"), std::string("0x10"), std::string(" 10.00 "), std::string("10.00 "), std::string(""),
        std::string("10."), std::string(".5"), std::string("10,00"), std::string("1.2.3"), std::string(400, '9'),
        std::string("1234567890123456"), std::string("1.12345678901"), std::string("1\n")})
    EXPECT_FALSE(isDecimalNfe(v)) << v;
}

// Accepted names have a prefix such as v, q, p or adRem followed by a capital. The first letter
// alone does not decide: "vProd" is a value, while "vol", "pag" and "qrCode" are not.
TEST(FormatoNfe, ElementosDeValor) {
  for (const char* n : {"vProd", "vUnCom", "qCom", "pICMS", "vNF", "adRemIBS", "qBCMono"})
    EXPECT_TRUE(isElementoDecimalNfe(n)) << n;
  for (const char* n : {"prod", "pag", "pesoL", "vol", "veicTransp", "verProc", "CFOP", "nNF", "qrCode", "xProd"})
    EXPECT_FALSE(isElementoDecimalNfe(n)) << n;
}

TEST(FormatoNfe, DocumentoSemAsPartesOuComValorInvalido) {
  const std::string ide = "<ide><tpNF>1</tpNF><dhEmi>2024-05-10T10:00:00-03:00</dhEmi></ide>";
  const std::string total = "<total><ICMSTot><vNF>10.00</vNF></ICMSTot></total>";
  const auto nfe = [](const std::string& miolo) {
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe>" + miolo + "</infNFe></NFe>";
  };
  struct Caso {
    std::string xml, erro;  // no error expected when empty
  };
  // Each case breaks one thing, except the last, which has two wrong values to fix the reporting
  // order. An NFe inside html is refused although it is complete, since the root decides. A value
  // element with a child fails even when its text reads "1", and a 400-digit value is quoted as
  // its first 40 characters plus "...".
  const Caso casos[] = {
      {nfe(ide + total), ""},
      {"<nfeProc>" + nfe(ide + total) + "</nfeProc>", ""},
      {"<html><body>" + nfe(ide + total) + "</body></html>", "O elemento raiz 'html' n\u00e3o \u00e9 de uma NF-e."},
      {nfe(total), "O documento n\u00e3o tem o elemento 'ide'."},
      {nfe("<ide><tpNF>1</tpNF></ide>" + total), "O documento n\u00e3o tem o elemento 'dhEmi'."},
      {nfe("<ide><dhEmi>10/05/2024</dhEmi></ide>" + total),
       "O elemento 'dhEmi' n\u00e3o tem uma data v\u00e1lida: '10/05/2024'."},
      {nfe("<ide><dhEmi>2024-13-10</dhEmi></ide>" + total),
       "O elemento 'dhEmi' n\u00e3o tem uma data v\u00e1lida: '2024-13-10'."},
      {nfe(ide), "O documento n\u00e3o tem o elemento 'total'."},
      {nfe(ide + "<det><prod><vProd>1e309</vProd></prod></det>" + total),
       "O elemento 'vProd' n\u00e3o tem um n\u00famero v\u00e1lido: '1e309'."},
      {nfe(ide + "<det><prod><qCom> 10.00 </qCom></prod></det>" + total),
       "O elemento 'qCom' n\u00e3o tem um n\u00famero v\u00e1lido: ' 10.00 '."},
      {nfe(ide + "<det><prod><vProd><x>1</x></vProd></prod></det>" + total),
       "O elemento 'vProd' n\u00e3o tem um n\u00famero v\u00e1lido: '1'."},
      {nfe(ide + "<total><ICMSTot><vNF>" + std::string(400, '1') + "</vNF></ICMSTot></total>"),
       "O elemento 'vNF' n\u00e3o tem um n\u00famero v\u00e1lido: '" + std::string(40, '1') + "...'."},
      // The first wrong value in the document's order is the one told.
      {nfe(ide + "<det><prod><vProd>NaN</vProd></prod><imposto><vTotTrib>INF</vTotTrib></imposto></det>" + total),
       "O elemento 'vProd' n\u00e3o tem um n\u00famero v\u00e1lido: 'NaN'."},
  };
  for (const Caso& c : casos) {
    // Parsing stays outside the try, so a malformed sample is not mistaken for a validation error.
    const plat::xml::Document d = plat::xml::Document::parse(c.xml);
    if (c.erro.empty()) {
      EXPECT_NO_THROW(validarDocumentoNfe(d)) << c.xml;
      continue;
    }
    try {
      validarDocumentoNfe(d);
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.xml;
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.erro);
    }
  }
}

TEST(FormatoNfe, ChaveDeAcesso) {
  // The key has 44 digits, and the Id carries it after the prefix "NFe".
  const std::string digitos = "35240511222333000181550010000000771000000770";
  const auto chave = [](const std::string& id) {
    const plat::xml::Document d = plat::xml::Document::parse("<infNFe Id=\"" + id + "\"/>");
    return chaveAcessoNfe(d.root());
  };
  EXPECT_EQ(chave("NFe" + digitos), digitos);
  // A short key, a 45th digit, another prefix or case, or a leading blank yields an empty string,
  // not an exception.
  for (const std::string& id :
       {std::string("NFe1"), "nfe" + digitos, "NFe" + digitos + "0", "CTe" + digitos, " NFe" + digitos})
    EXPECT_EQ(chave(id), "") << id;
  // A default-constructed node gives the same empty result.
  EXPECT_EQ(chaveAcessoNfe(plat::xml::Node()), "");
}
