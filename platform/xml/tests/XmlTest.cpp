/*
 * Checks the XML wrapper from parsing text to writing it back: navigation, namespaces, building,
 * copying, indentation, refusals, encodings and standalone elements. Each test builds its own
 * documents, so no test depends on another having run. A search or step that finds nothing gives
 * an empty Node, and the tests call methods on such nodes too, since callers chain lookups without
 * checking each one. Many expected texts are compared whole, so attribute order, escaping and
 * blanks count as part of the behaviour.
 */
#include "platform/xml/Xml.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"

namespace {

using plat::xml::Document;
using plat::xml::Node;

// Shared sample holding a default namespace, an escaped ampersand, non-ASCII letters, a CDATA
// section, an empty element and blanks between elements. Changing it affects the counts and
// positions checked in the first test and the copied "emit" in the building test.
constexpr const char* kNota = R"(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">
  <NFe><infNFe Id="NFe123">
    <emit><CNPJ>11222333000181</CNPJ><xNome>Padaria &amp; Cia São João</xNome></emit>
    <det nItem="1"><prod><vProd>10.50</vProd></prod></det>
    <det nItem="2"><prod><vProd><![CDATA[3.1]]></vProd><vazio/></prod></det>
  </infNFe></NFe>
</nfeProc>)";

TEST(Xml, FindsReadsAndWalksElements) {
  const Document doc = Document::parse(kNota);
  const Node root = doc.root();
  EXPECT_EQ(root.name(), "nfeProc");
  EXPECT_EQ(root.attribute("versao"), "4.00");
  EXPECT_EQ(root.attribute("falta"), std::nullopt);
  // The namespace declaration is not an attribute.
  EXPECT_EQ(root.attributeCount(), 1u);
  EXPECT_EQ(root.findFirst("NFe").attributeCount(), 0u);
  // Four things are written on the element, but xmlns:p is a declaration, so only x, y and p:z
  // count.
  EXPECT_EQ(Document::parse(R"(<a x="1" y="2" p:z="3" xmlns:p="urn:p"/>)").root().attributeCount(), 3u);
  EXPECT_EQ(Node().attributeCount(), 0u);

  EXPECT_EQ(root.findFirst("xNome").text(), "Padaria & Cia São João");
  EXPECT_EQ(root.findFirst("vProd").text(), "10.50");  // first in document order
  EXPECT_FALSE(root.findFirst("nfeProc"));             // the node itself is left out
  EXPECT_FALSE(root.findFirst("vICMS"));
  EXPECT_FALSE(Node().findFirst("x"));

  const Node inf = root.findFirst("infNFe");
  const auto dets = inf.children();
  // The blanks between elements must not count: emit and the two det make three. ASSERT stops the
  // test here because the indexes 1 and 2 below would otherwise read past the end.
  ASSERT_EQ(dets.size(), 3u);
  EXPECT_EQ(dets[1].attribute("nItem"), "1");
  EXPECT_EQ(dets[1].nextSibling(), dets[2]);
  EXPECT_FALSE(dets[2].nextSibling());
  EXPECT_EQ(dets[2].findFirst("vProd").text(), "3.1");  // CDATA reads as text
  // Two steps up from vProd: prod, then the det it started from. Node equality means the same
  // element reached by another path.
  EXPECT_EQ(dets[2].findFirst("vProd").parent().parent(), dets[2]);
  // Above the root comes an empty Node, so a climb by parent() ends there.
  EXPECT_FALSE(root.parent());
  EXPECT_EQ(inf.child("emit").child("CNPJ").text(), "11222333000181");
  EXPECT_FALSE(inf.child("CNPJ"));  // direct children only
  EXPECT_FALSE(dets[2].findFirst("vazio").firstChild());
  // Even the empty Node that firstChild() gives must answer isElement(), with false.
  EXPECT_FALSE(dets[2].findFirst("vazio").firstChild().isElement());
}

TEST(Xml, EachElementTellsItsNamespace) {
  const Document doc =
      Document::parse(R"(<r:a xmlns:r="urn:r" xmlns="urn:d"><b><c xmlns="">t</c><r:d/><e xmlns="urn:e"/></b></r:a>)");
  const Node a = doc.root();
  const Node b = a.findFirst("b");
  // The lookups use local names, so "d" finds r:d. An undeclared default, a text node and an empty
  // Node all give an empty string rather than an error.
  const std::pair<Node, const char*> casos[] = {
      {a, "urn:r"},                         // by its prefix
      {b, "urn:d"},                         // the default one, inherited
      {a.findFirst("c"), ""},               // the default undeclared
      {a.findFirst("d"), "urn:r"},          // a prefix declared above
      {a.findFirst("e"), "urn:e"},          // its own default
      {a.findFirst("c").firstChild(), ""},  // text has none
      {Node(), ""},
  };
  for (const auto& [no, uri] : casos) EXPECT_EQ(no.namespaceUri(), uri) << no.name();
  EXPECT_EQ(Document::parse("<a/>").root().namespaceUri(), "");
  // A child appended without a namespace takes its parent's, as it would if the written text were
  // parsed again.
  EXPECT_EQ(Document::create("x", "urn:x").root().appendChild("y").namespaceUri(), "urn:x");
}

TEST(Xml, BuildsChangesAndCopies) {
  Document doc = Document::create("eSocial", "http://www.esocial.gov.br/schema/lote");
  Node root = doc.root();
  Node lote = root.appendChild("envioLoteEventos");
  lote.setAttribute("grupo", "1");
  Node ide = lote.appendChild("ideEmpregador");
  ide.appendChild("nrInsc", "<11&222>");
  // Added and removed at once: the exact text below shows that the removed element leaves no
  // trace.
  lote.appendChild("remover", "x").remove();
  // A node's text carries no XML declaration, and the markup characters given to nrInsc come out
  // escaped.
  EXPECT_EQ(root.toString(), "<eSocial xmlns=\"http://www.esocial.gov.br/schema/lote\"><envioLoteEventos grupo=\"1\">"
                             "<ideEmpregador><nrInsc>&lt;11&amp;222&gt;</nrInsc></ideEmpregador></envioLoteEventos>"
                             "</eSocial>");
  // If setText read entities, text() would return a lone ampersand here.
  ide.findFirst("nrInsc").setText("&amp;");
  EXPECT_EQ(ide.findFirst("nrInsc").text(), "&amp;");  // set as plain text, never parsed

  const Document other = Document::parse(kNota);
  // The source node belongs to another document, which is const, so the element must be copied and
  // not moved.
  Node copied = lote.appendCopy(other.root().findFirst("emit"));
  EXPECT_EQ(copied.findFirst("CNPJ").text(), "11222333000181");
  // Parsing the written text again shows that the foreign subtree became a proper part of this
  // document.
  const Document back = Document::parse(doc.toString());
  EXPECT_EQ(back.root().findFirst("xNome").text(), "Padaria & Cia São João");
}

TEST(Xml, AWholeDocumentCopyIsIndependent) {
  const std::string texto =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><nfe:NFe xmlns:nfe=\"urn:n\" xmlns=\"urn:d\">"
      "<nfe:det><cProd>A</cProd></nfe:det></nfe:NFe>";
  const Document original = Document::parse(texto);
  const Document copia = original.copy();
  EXPECT_EQ(copia.toString(), original.toString());
  // The change goes into the copy alone; a copy sharing nodes with the original would turn its "A"
  // into "FORA" as well.
  copia.root().findFirst("cProd").setText("FORA");
  EXPECT_EQ(original.root().findFirst("cProd").text(), "A");
  EXPECT_NE(copia.toString().find("<nfe:det><cProd>FORA</cProd></nfe:det>"), std::string::npos);
  // Both declarations must survive in their written order, the prefixed one before the default.
  EXPECT_NE(copia.toString().find("xmlns:nfe=\"urn:n\" xmlns=\"urn:d\""), std::string::npos);
}

TEST(Xml, IndentedTextPutsEachElementOnItsOwnLine) {
  Document doc = Document::create("pacote");
  Node linhas = doc.root().appendChild("linhas");
  linhas.appendChild("linha").setAttribute("a", "1 & 2");
  linhas.appendChild("linha");
  // Two blanks are added per level, a childless element closes itself and the text ends with a
  // line break.
  EXPECT_EQ(doc.toString(true), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pacote>\n  <linhas>\n"
                                "    <linha a=\"1 &amp; 2\"/>\n    <linha/>\n  </linhas>\n</pacote>\n");
  EXPECT_EQ(Document::parse(doc.toString(true)).root().findFirst("linha").attribute("a"), "1 & 2");
}

TEST(Xml, RefusesWhatOutsideDocumentsMustNotDo) {
  // The first three inputs carry a document type; the others are an undefined entity, a wrong end
  // tag, an empty text and text without an element.
  const char* cases[] = {
      // entity expansion and outside entities both need a document type
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xxxx\"><!ENTITY y \"&x;&x;&x;\">]><a>&y;</a>",
      "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>",
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
      "<a>&naoDefinida;</a>",
      "<a><b></a>",
      "",
      "texto solto",
  };
  for (const char* text : cases) {
    try {
      Document::parse(text);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining inputs still
      // run.
      ADD_FAILURE() << text;
    } catch (const plat::Exception& e) {
      // The message must name DOCTYPE exactly when the input has one. This tells a refusal of the
      // document type itself from a later error about an entity or a file.
      const bool doctype = std::string(text).find("DOCTYPE") != std::string::npos;
      EXPECT_EQ(std::string(e.what()).find("DOCTYPE") != std::string::npos, doctype) << e.what();
    }
  }
  plat::xml::Limits small;
  // The text below has 15 bytes (3 + 8 + 4), so it is well formed and fails on the limit of 10
  // alone.
  small.maxBytes = 10;
  EXPECT_THROW(Document::parse("<a>12345678</a>", small), plat::Exception);
  EXPECT_THROW(Document::load("/nao/existe.xml"), plat::Exception);
  try {
    Document::parse("<a>\n<b></a>");
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("linha 2"), std::string::npos) << e.what();
  }
}

}  // namespace

// A byte-order mark decides the encoding over the declaration; without one
// the declaration holds.
TEST(Xml, ByteOrderMarkMeansUtf8) {
  // The two accented letters take two bytes each in UTF-8 but one each in ISO-8859-1 (E7 and FA),
  // so reading with the wrong encoding cannot give this text.
  const std::string acucar = "A\u00e7\u00facar";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><prod><xProd>" + acucar + "</xProd></prod>";
  // The last literal is split after \xFA because a hex escape takes every hex digit that follows,
  // and the c and a of "car" are hex digits.
  const struct {
    std::string texto;
    const char* caso;
  } casos[] = {
      {"\xEF\xBB\xBF" + utf8, "mark, ISO-8859-1 declared, UTF-8 bytes"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><prod><xProd>" + acucar + "</xProd></prod>",
       "mark, UTF-8 declared"},
      {"\xEF\xBB\xBF<prod><xProd>" + acucar + "</xProd></prod>", "mark, no declaration"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><prod><xProd>A\xE7\xFA"
       "car</xProd></prod>",
       "no mark, ISO-8859-1 bytes"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Document d = Document::parse(c.texto);
    EXPECT_EQ(d.root().findFirst("xProd").text(), acucar);
  }
}

TEST(Xml, AStandaloneElementDeclaresOnlyTheInheritedNamespacesItUses) {
  // The root declares three namespaces: the default one, xsi, which nothing uses, and p, which
  // only an attribute inside proc uses. Each element tested needs a different part of them.
  const Document doc = Document::parse(
      "<retDist xmlns=\"http://a\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:p=\"http://p\">"
      "<lote><item NSU=\"5\"><proc versao=\"1.00\"><evento p:x=\"1\">\n  <xNome>JOS\xc3\x89 &amp; CIA</xNome>"
      "</evento></proc></item><outro xmlns=\"http://b\"><c>1</c></outro><semNs xmlns=\"\"><d/></semNs>"
      "<doc><inf/><Sig xmlns=\"http://s\"><v/></Sig></doc></lote></retDist>");
  // proc gains the default namespace and p but not xsi. outro and semNs declare their own default,
  // so nothing is added to them. The line break and blanks inside evento must come through
  // untouched.
  const struct {
    const char* elemento;
    const char* esperado;
  } casos[] = {
      {"proc", "<proc xmlns=\"http://a\" xmlns:p=\"http://p\" versao=\"1.00\"><evento p:x=\"1\">\n  "
               "<xNome>JOS\xc3\x89 &amp; CIA</xNome></evento></proc>"},
      {"outro", "<outro xmlns=\"http://b\"><c>1</c></outro>"},
      {"semNs", "<semNs xmlns=\"\"><d/></semNs>"},
      // A descendant's own default namespace stays its own (a signature inside).
      {"doc", "<doc xmlns=\"http://a\"><inf/><Sig xmlns=\"http://s\"><v/></Sig></doc>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.elemento);
    const std::string texto = doc.root().findFirst(c.elemento).toStandaloneString();
    EXPECT_EQ(texto, c.esperado);
    // It parses alone, into the same names and namespaces.
    EXPECT_EQ(Document::parse(texto).root().name(), c.elemento);
  }
  EXPECT_EQ(Node().toStandaloneString(), "");
}
