/*
 * Runs TagScanner over short texts and checks which handler calls come out, in which order and
 * with what values. The helper eventos turns the calls into a list of lines, so a whole scan is
 * compared at once; tests that need throwing handlers, namespaces or options set up their own
 * scanner. The texts range from well-formed XML to broken HTML and plain text, because the scanner
 * is expected to read on where a strict parser would fail. Refusals are expected only for a
 * handler's own error, a doctype when asked, and a text over its size limit.
 */
#include "platform/xml/TagScanner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/Exception.h"

namespace {

using plat::xml::TagScanner;

// The events of a scan as one line each: "<name a=v …", "text", "</name".
std::vector<std::string> eventos(std::string_view xml, const std::string& pararEm = {}) {
  std::vector<std::string> saida;
  TagScanner s;
  s.onStartTag = [&](const std::string& nome, const TagScanner::Attributes& atributos) {
    std::string linha = "<" + nome;
    for (const auto& [n, v] : atributos) linha += " " + n + "=" + v;
    saida.push_back(linha);
  };
  s.onContent = [&](const std::string& texto) { saida.push_back(texto); };
  s.onEndTag = [&](const std::string& nome) {
    saida.push_back("</" + nome);
    // The end tag is recorded before stopping, so the element named in pararEm still closes in the
    // list.
    if (nome == pararEm) s.stop();
  };
  s.scan(xml);
  return saida;
}

using Eventos = std::vector<std::string>;

TEST(TagScanner, GivesTagsAttributesInOrderAndTexts) {
  struct Caso {
    const char* xml;
    Eventos esperado;
  };
  // The line break and blanks between b and c give no content event, and the self-closing c still
  // gives both a start and an end.
  const Caso casos[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\"><b>um &amp; dois</b>\r\n  <c/></a>",
       {"<a x=1", "<b", "um & dois", "</b", "<c", "</c", "</a"}},
      // Namespace declarations count where they stand.
      {"<s:Envelope xmlns:s=\"urn:s\" Id=\"X\"><e Id=\"Y\" xmlns=\"urn:e\"/></s:Envelope>",
       {"<s:Envelope xmlns:s=urn:s Id=X", "<e Id=Y xmlns=urn:e", "</e", "</s:Envelope"}},
      // Characters given by reference and in UTF-8 come out as UTF-8.
      {"<d>Inscri&#231;&#xE3;o não</d>", {"<d", "Inscrição não", "</d"}},
      // Two top-level elements (the transport's fault text).
      {"<faultcode>0</faultcode><faultstring>Endereço não configurado</faultstring>",
       {"<faultcode", "0", "</faultcode", "<faultstring", "Endereço não configurado", "</faultstring"}},
      {"", {}},
  };
  for (const auto& caso : casos) EXPECT_EQ(eventos(caso.xml), caso.esperado) << caso.xml;
}

TEST(TagScanner, AForeignPageWithUnclosedTagsIsReadWithoutAnError) {
  const std::string pagina = "<faultcode>500</faultcode><faultstring>Erro: <html><head><title>Erro &nbsp; 500</title>"
                             "<body><p>Servidor<br>indisponível</body></html></faultstring>";
  Eventos vistos;
  EXPECT_NO_THROW(vistos = eventos(pagina));
  // Guards the iterator range below, which would run past the end of a shorter list.
  ASSERT_GE(vistos.size(), 4u);
  EXPECT_EQ((Eventos{vistos.begin(), vistos.begin() + 4}),
            (Eventos{"<faultcode", "500", "</faultcode", "<faultstring"}));
  // The title lies after the unclosed html and head tags, so finding it shows the scan went on;
  // the exact events after the fourth are left open.
  EXPECT_NE(std::find(vistos.begin(), vistos.end(), "<title"), vistos.end());
  // Text that is not markup at all.
  EXPECT_NO_THROW(eventos("Service Unavailable < > &"));
  EXPECT_NO_THROW(eventos("<a><b>\xFF\xFE</b></a>"));
  EXPECT_NO_THROW(eventos("<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>"));
}

TEST(TagScanner, StopEndsTheScanAndNoEntityOfTheDocumentIsExpanded) {
  // After the end of b nothing more arrives, not even the end of the enclosing a.
  EXPECT_EQ(eventos("<a><b>1</b><c>2</c></a>", "b"), (Eventos{"<a", "<b", "1", "</b"}));
  // Inside the scan a declaration is only misplaced text; its entity stays
  // unknown.
  const Eventos vistos = eventos("<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>");
  // What the misplaced declaration itself yields is not fixed here, so the comparison starts at x.
  const auto x = std::find(vistos.begin(), vistos.end(), "<x");
  ASSERT_NE(x, vistos.end());
  EXPECT_EQ(Eventos(x, vistos.end()), (Eventos{"<x", "</x"}));
}

TEST(TagScanner, AHandlersErrorEndsTheScanAndReachesTheCaller) {
  // From each kind of handler: nothing runs after it, and the same scanner
  // scans again afterwards.
  for (const std::string quem : {"start", "content", "end"}) {
    SCOPED_TRACE(quem);
    TagScanner s;
    std::vector<std::string> vistos;
    // Each handler records before it throws, so the failing call is the last entry and anything
    // after it would show up as an extra one.
    s.onStartTag = [&](const std::string& nome, const TagScanner::Attributes&) {
      vistos.push_back("<" + nome);
      if (quem == "start" && nome == "b") throw plat::Exception("falha");
    };
    s.onContent = [&](const std::string& texto) {
      vistos.push_back(texto);
      if (quem == "content") throw plat::Exception("falha");
    };
    s.onEndTag = [&](const std::string& nome) {
      vistos.push_back(">" + nome);
      if (quem == "end") throw plat::Exception("falha");
    };
    EXPECT_THROW(s.scan("<a><b>t</b><c/></a>"), plat::Exception);
    // A start handler fails at b, the second start tag; a content handler at the text t; an end
    // handler at the end of b, the first end tag. In no case is c reached.
    const std::vector<std::string> esperados = quem == "start"     ? std::vector<std::string>{"<a", "<b"}
                                               : quem == "content" ? std::vector<std::string>{"<a", "<b", "t"}
                                                                   : std::vector<std::string>{"<a", "<b", "t", ">b"};
    EXPECT_EQ(vistos, esperados);
    // Left in place, the content and end handlers would throw again on the next scan. Clearing
    // them also shows that a scanner without handlers is accepted.
    s.onStartTag = nullptr;
    s.onEndTag = nullptr;
    s.onContent = nullptr;
    EXPECT_NO_THROW(s.scan("<a>x</a>"));
  }
}

TEST(TagScanner, EachElementGetsTheNamespaceInScopeWhereItStands) {
  // The first c inherits urn:a from r, the second declares urn:b on itself, and p:c brings its own
  // prefix. The prefix of x:c is declared nowhere, and the last c stands outside r, where no
  // default namespace is in scope.
  const std::string xml = "<s:Envelope xmlns:s=\"urn:s\"><s:Body><r xmlns=\"urn:a\"><c>1</c><c xmlns=\"urn:b\"/>"
                          "<p:c xmlns:p=\"urn:p\"/><x:c/></r><c/></s:Body></s:Envelope>";
  std::vector<std::string> vistos;
  TagScanner s;
  s.onStartTag = [&](const std::string& nome, const TagScanner::Attributes&) {
    vistos.push_back("<" + nome + " " + s.namespaceUri());
  };
  // The end tag must report the same namespace as its start, even when the element itself declared
  // it, so that scope may not be dropped before this handler has run.
  s.onEndTag = [&](const std::string& nome) { vistos.push_back("</" + nome + " " + s.namespaceUri()); };
  s.scan(xml);
  // Entries ending in a blank are elements with no namespace.
  EXPECT_EQ(vistos, (Eventos{"<s:Envelope urn:s", "<s:Body urn:s", "<r urn:a", "<c urn:a", "</c urn:a", "<c urn:b",
                             "</c urn:b", "<p:c urn:p", "</p:c urn:p", "<x:c ", "</x:c ", "</r urn:a", "<c ", "</c ",
                             "</s:Body urn:s", "</s:Envelope urn:s"}));
}

TEST(TagScanner, ADoctypeIsRefusedWhenAsked) {
  const char* comDoctype[] = {
      "<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>",
      "<?xml version=\"1.0\"?>\n<!doctype html><html/>",
      "<a><b>1</b><!DocType b></a>",
  };
  for (const char* xml : comDoctype) {
    int handlers = 0;
    TagScanner s;
    s.refuseDoctype = true;
    s.onStartTag = [&](const std::string&, const TagScanner::Attributes&) { ++handlers; };
    EXPECT_THROW(s.scan(xml), plat::Exception) << xml;
    // Holds even for the third text, where a and b open before the doctype: the refusal comes
    // before the first handler call, so a caller never acts on half a document.
    EXPECT_EQ(handlers, 0) << xml;
    // The same text on the same scanner passes once the option is off, so the refusal above came
    // from the doctype alone and left no state behind.
    s.refuseDoctype = false;
    EXPECT_NO_THROW(s.scan(xml)) << xml;
  }
  TagScanner s;
  s.refuseDoctype = true;
  // An escaped doctype is plain text, and a text cut off right after "<!" must not be taken for
  // one.
  EXPECT_NO_THROW(s.scan("<a>&lt;!DOCTYPE x&gt; <!-- c --></a><!"));
}

TEST(TagScanner, ATextAboveTheLimitIsRefused) {
  TagScanner s;
  // The whole text counts, markup included: it has 13 bytes against a limit of 8, while its
  // content alone, 6 bytes, would fit.
  EXPECT_THROW(s.scan("<a>123456</a>", plat::xml::Limits{8}), plat::Exception);
}

}  // namespace
