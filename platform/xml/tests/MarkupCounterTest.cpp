// Texts past the limits of elements and of attributes per element are
// refused before libxml2 reads them, by each reader: the tree, the tag
// scanner and the item reader. An element of 100,000 attributes took half a
// minute inside libxml2.
#include "platform/xml/MarkupCounter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"
#include "platform/xml/ItemReader.h"
#include "platform/xml/TagScanner.h"
#include "platform/xml/Xml.h"
#include "platform/xml/tests/ErroDe.h"

namespace {

using plat::xml::Document;
using plat::xml::Limits;
using plat::xml::MarkupCounter;

// An NF-e-like element with `n` attributes.
std::string muitosAtributos(std::size_t n) {
  std::string t = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe";
  for (std::size_t i = 0; i < n; ++i) t += " a" + std::to_string(i) + "=\"1\"";
  return t + "/></NFe>";
}

using xmltest::erroDe;

const std::string kAtributosDemais = "Documento XML com atributos demais num elemento (mais de 256).";

TEST(MarkupCounter, AnElementOfAHundredThousandAttributesIsRefusedByEveryReader) {
  const std::string texto = muitosAtributos(100000);
  EXPECT_EQ(erroDe([&] { Document::parse(texto); }), kAtributosDemais);
  plat::xml::TagScanner scanner;
  EXPECT_EQ(erroDe([&] { scanner.scan(texto); }), kAtributosDemais);
  plat::xml::ItemReader leitor("infNFe", "", 10, 1 << 20);
  EXPECT_FALSE(leitor.feed(texto));
  EXPECT_EQ(erroDe([&] { leitor.finish(); }), kAtributosDemais);
  // The limit itself is read.
  EXPECT_EQ(Document::parse(muitosAtributos(256)).root().child("infNFe").attributeCount(), 256u);
  EXPECT_EQ(erroDe([&] { Document::parse(muitosAtributos(257)); }), kAtributosDemais);
}

TEST(MarkupCounter, ElementsAreCountedOverTheWholeText) {
  Limits limites;
  limites.maxElements = 5;
  EXPECT_EQ(erroDe([&] { Document::parse("<a><b/><b/><b/><b>texto</b></a>", limites); }), "(nada)");
  EXPECT_EQ(erroDe([&] { Document::parse("<a><b/><b/><b/><b/><b/></a>", limites); }),
            "Documento XML com elementos demais (mais de 5).");
  EXPECT_EQ(Limits{}.maxElements, 1024u * 1024u);
}

// Only attributes of start tags count, as libxml2 reads them (up to the
// tag's first fault): not comments, CDATA sections, instructions, end tags,
// text, the values themselves or text that only looks like a tag.
TEST(MarkupCounter, OnlyStartTagsAndTheirAttributesCount) {
  Limits limites;
  limites.maxAttributes = 2;
  limites.maxElements = 2;
  const char* aceitos[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1=2>3\" y='==\"'><b/></a>",
      "<a><!-- <b c=1 d=2 e=3> --><![CDATA[<f g=1 h=2 i=3>]]><?pi j=1 k=2 l=3?>x = y > z</a>",
      "<a><!----><!-- -- --->--></a>",
      // A script of a foreign page: "<n" is no tag libxml2 reads attributes of.
      "<a>if (i<n) { x=1; y=2; z=3; w=\"4\" }</a>",
      "<a x='1'y='2' z='3' w='4'/>",
  };
  for (const char* t : aceitos) {
    SCOPED_TRACE(t);
    MarkupCounter contador(limites);
    EXPECT_NO_THROW(contador.feed(t));
    EXPECT_LE(contador.elements(), 2u);
  }
  const char* recusados[] = {
      "<a x=\"1\" y=\"2\" z=\"3\"/>",
      "<a><![CDATA[ ]]><b x='1' y='2' z='3'/></a>",
      "<a><!-- --><b x='>' y='>' z='>'/></a>",
  };
  for (const char* t : recusados) {
    SCOPED_TRACE(t);
    MarkupCounter contador(limites);
    EXPECT_THROW(contador.feed(t), plat::Exception);
  }
}

// The count is the same whatever the pieces, and a text in UTF-16 is read by
// its own code units: a character whose bytes look like a quote does not
// hide the attributes after it. Without its mark, UTF-16 is refused.
TEST(MarkupCounter, PiecesAndUtf16CountAsTheWholeText) {
  Limits limites;
  limites.maxAttributes = 3;
  auto utf16 = [](const std::u16string& s, bool bigEndian) {
    std::string b;
    for (char16_t c : s) {
      const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
      b += bigEndian ? std::string{alto, baixo} : std::string{baixo, alto};
    }
    return b;
  };
  // U+2222 is the bytes 22 22: two quotes to a byte reader.
  const std::u16string quatro = u"<a v=\"\u2222\" x='1' y='2' z='3'/>";
  const std::u16string tres = u"<a v=\"\u2222\" x='1' y='2'/>";
  for (const bool be : {false, true}) {
    SCOPED_TRACE(be);
    const std::string bom = be ? "\xFE\xFF" : "\xFF\xFE";
    MarkupCounter quatroAtributos(limites);
    EXPECT_THROW(quatroAtributos.feed(bom + utf16(quatro, be)), plat::Exception);
    MarkupCounter tresAtributos(limites);
    EXPECT_NO_THROW(tresAtributos.feed(bom + utf16(tres, be)));
    EXPECT_EQ(tresAtributos.elements(), 1u);
    MarkupCounter semMarca(limites);
    EXPECT_THROW(semMarca.feed(utf16(tres, be)), plat::Exception);
  }
  const std::string texto = "<a x='1' y='2'><!-- z=1 --><b c='1' d='2' e='3' f='4'/></a>";
  MarkupCounter porByte(limites);
  EXPECT_THROW(
      {
        for (char c : texto) porByte.feed(std::string_view(&c, 1));
      },
      plat::Exception);
  MarkupCounter inteiro(limites);
  EXPECT_THROW(inteiro.feed(texto), plat::Exception);
  // A real document in UTF-16 still parses.
  const std::string documento =
      "\xFF\xFE" + utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x='1'>\u00e7</a>", false);
  EXPECT_EQ(Document::parse(documento).root().attribute("x").value_or(""), "1");
}

}  // namespace
