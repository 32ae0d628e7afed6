// The count's limits hold by every route a text could take around them: an
// encoding the count does not read as the parser does, namespace
// declarations piling up in scope, a start tag only the recovering scanner
// reads on, and many elements each within its own limit. Each reader (the
// tree, the tag scanner, the item reader) refuses the same texts, before
// libxml2 spends its quadratic time on them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/xml/ItemReader.h"
#include "platform/xml/MarkupCounter.h"
#include "platform/xml/TagScanner.h"
#include "platform/xml/Xml.h"
#include "platform/xml/tests/ErroDe.h"

namespace {

using plat::xml::Document;
using plat::xml::ItemReader;
using plat::xml::TagScanner;

using xmltest::erroDe;

// What each reader makes of a text: its error, or "(nada)".
struct Leituras {
  std::string documento, varredura, itens;
  std::size_t atributosLidos = 0;  // the most attributes the scanner handed over for one tag
};

Leituras ler(const std::string& texto, std::size_t pedaco = 4096) {
  Leituras l;
  l.documento = erroDe([&] { Document::parse(texto); });
  TagScanner scanner;
  scanner.onStartTag = [&](const std::string&, const TagScanner::Attributes& a) {
    l.atributosLidos = std::max(l.atributosLidos, a.size());
  };
  l.varredura = erroDe([&] { scanner.scan(texto); });
  l.itens = erroDe([&] {
    ItemReader leitor("item", "", 10, 1 << 20);
    for (std::size_t i = 0; i < texto.size(); i += pedaco) {
      if (!leitor.feed(std::string_view(texto).substr(i, pedaco))) break;
    }
    leitor.finish();
  });
  return l;
}

std::string utf16(std::u16string_view s, bool bigEndian) {
  std::string b;
  for (char16_t c : s) {
    const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
    b += bigEndian ? std::string{alto, baixo} : std::string{baixo, alto};
  }
  return b;
}

std::u16string comoUtf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// ASCII markup in EBCDIC (code page 037): enough for tags and attributes.
std::string ebcdic(std::string_view ascii) {
  std::string b;
  for (char c : ascii) {
    unsigned char e = 0x40;
    if (c >= 'a' && c <= 'i') e = static_cast<unsigned char>(0x81 + (c - 'a'));
    if (c >= 'j' && c <= 'r') e = static_cast<unsigned char>(0x91 + (c - 'j'));
    if (c >= 's' && c <= 'z') e = static_cast<unsigned char>(0xA2 + (c - 's'));
    if (c >= '0' && c <= '9') e = static_cast<unsigned char>(0xF0 + (c - '0'));
    if (c == '<') e = 0x4C;
    if (c == '>') e = 0x6E;
    if (c == '/') e = 0x61;
    if (c == '=') e = 0x7E;
    if (c == '"') e = 0x7F;
    if (c == '?') e = 0x6F;
    if (c == '.') e = 0x4B;
    b += static_cast<char>(e);
  }
  return b;
}

// One element with `n` attributes, each value right after the last when
// `juntos` (no blank between).
std::string elemento(std::size_t n, bool juntos = false) {
  std::string t = "<item";
  for (std::size_t i = 0; i < n; ++i) t += std::string(juntos && i > 0 ? "" : " ") + "a" + std::to_string(i) + "=\"1\"";
  return t + "/>";
}

const std::string kAtributosDemais = "Documento XML com atributos demais num elemento (mais de 256).";

TEST(MarkupCounterRoutes, TheParserReadsInTheEncodingTheCountReadIn) {
  const std::string aceitas = "(aceitas: UTF-8, ISO-8859-1, Windows-1252 e UTF-16 com marca de ordem de bytes).";
  const struct {
    const char* caso;
    std::string texto;
    std::string erro;  // of every reader
  } recusados[] = {
      // Every byte below 0x80: taken for UTF-8 by the import, read as
      // UTF-16 by libxml2 after the declaration.
      {"UTF-16LE declared, body in UTF-16LE without its mark",
       "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + utf16(comoUtf16("<r>" + elemento(300) + "</r>"), false),
       "Documento XML declarado em UTF-16LE sem a marca de ordem de bytes."},
      {"EBCDIC declared in ASCII, body in EBCDIC",
       "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + ebcdic("<r><item/><item/><item/></r>"),
       "Documento XML na codificação IBM037, que não é aceita " + aceitas},
      {"UTF-16 mark, ISO-8859-1 declared",
       "\xFF\xFE" + utf16(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", false),
       "Documento XML com marca de UTF-16LE mas declarado em ISO-8859-1."},
      {"UTF-16 without its mark", utf16(u"<r/>", true),
       "Documento XML em UTF-16 sem marca de ordem de bytes não é aceito " + aceitas},
      {"UCS-4", std::string("<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 16), "Documento XML em UCS-4 não é aceito " + aceitas},
  };
  for (const auto& c : recusados) {
    SCOPED_TRACE(c.caso);
    const Leituras l = ler(c.texto, 7);
    EXPECT_EQ(l.documento, c.erro);
    EXPECT_EQ(l.varredura, c.erro);
    EXPECT_EQ(l.itens, c.erro);
  }
  // A declaration in EBCDIC is no declaration: the text is read as UTF-8,
  // where it is no XML at all.
  const std::string todoEbcdic = ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?><r><item/><item/></r>");
  EXPECT_EQ(ler(todoEbcdic).documento.rfind("XML inválido", 0), 0u);

  // The documents the system reads still read, whole or in pieces.
  const std::string acucar = "A\u00e7\u00facar \u20ac";
  const struct {
    const char* caso;
    std::string texto;
  } aceitos[] = {
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><item x=\"" + acucar + "\"/></r>"},
      {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r><item x=\"A\xE7\xFA"
                     "car \xA4\"/></r>"},
      {"Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><item x=\"A\xE7\xFA"
                       "car \x80\"/></r>"},
      {"UTF-16LE with its mark",
       "\xFF\xFE" +
           utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><item x=\"A\u00e7\u00facar \u20ac\"/></r>", false)},
      {"UTF-16BE with its mark, no declaration",
       "\xFE\xFF" + utf16(u"<r><item x=\"A\u00e7\u00facar \u20ac\"/></r>", true)},
  };
  for (const auto& c : aceitos) {
    SCOPED_TRACE(c.caso);
    const std::string esperado = std::string(c.caso) == "ISO-8859-1" ? "A\u00e7\u00facar \u00a4" : acucar;
    EXPECT_EQ(Document::parse(c.texto).root().child("item").attribute("x").value_or(""), esperado);
    for (const std::size_t pedaco : {std::size_t{1}, std::size_t{4096}}) {
      ItemReader leitor("item", "", 10, 1 << 20);
      for (std::size_t i = 0; i < c.texto.size(); i += pedaco) ASSERT_TRUE(leitor.feed(c.texto.substr(i, pedaco)));
      leitor.finish();
      ASSERT_EQ(leitor.items().size(), 1u);
      EXPECT_EQ(Document::parse(leitor.items()[0].xml).root().attribute("x").value_or(""), esperado);
    }
    if (std::string(c.caso).starts_with("UTF-16")) continue;
    std::string lido;
    TagScanner scanner;
    scanner.onStartTag = [&](const std::string&, const TagScanner::Attributes& a) {
      if (!a.empty()) lido = a[0].second;
    };
    scanner.scan(c.texto);
    EXPECT_EQ(lido, esperado);
  }
}

// Told its encoding, libxml2 would read a text past 10 MB through a
// converter and refuse it; UTF-8 is read without one, mark or not.
TEST(MarkupCounterRoutes, ALargeUtf8TextReads) {
  for (const std::string inicio : {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", ""}) {
    std::string t = inicio + "<r>";
    const std::string nome = "Parafuso sextavado M8 zincado " + std::string(570, 'x');
    while (t.size() < (12u << 20)) t += "<item x=\"A\u00e7\u00facar\"><xProd>" + nome + "</xProd></item>";
    t += "</r>";
    EXPECT_EQ(Document::parse(t).root().child("item").attribute("x").value_or(""), "A\u00e7\u00facar");
  }
}

// 255 nested elements each declaring 256 prefixes, then elements named with
// the outermost: within every other limit, and each name looked up among
// every declaration in scope.
std::string prefixosAninhados(int niveis, int porNivel, int usos) {
  std::string t;
  for (int n = 0; n < niveis; ++n) {
    t += "<e" + std::to_string(n);
    for (int p = 0; p < porNivel; ++p) t += " xmlns:p" + std::to_string(n) + "_" + std::to_string(p) + "=\"urn:x\"";
    t += ">";
  }
  for (int u = 0; u < usos; ++u) t += "<p0_0:item/>";
  for (int n = niveis - 1; n >= 0; --n) t += "</e" + std::to_string(n) + ">";
  return t;
}

TEST(MarkupCounterRoutes, NamespaceDeclarationsAreBoundedOverTheDocument) {
  const std::string demais = "Documento XML com declarações de namespace demais (mais de 1024).";
  const Leituras muitos = ler(prefixosAninhados(5, 210, 10));
  EXPECT_EQ(muitos.documento, demais);
  EXPECT_EQ(muitos.varredura, demais);
  EXPECT_EQ(muitos.itens, demais);
  // The limit itself is read, and a batch of signed events is far inside.
  const Leituras limite = ler(prefixosAninhados(4, 256, 10));
  EXPECT_EQ(limite.documento, "(nada)");
  EXPECT_EQ(limite.varredura, "(nada)");
  EXPECT_EQ(limite.itens, "(nada)");
  // An answer on 50 signed events, each with three signed totals.
  const std::string assinado = "<eSocial xmlns=\"urn:evt\"><item/><Signature xmlns=\"urn:sig\"/></eSocial>";
  std::string lote = "<lote xmlns=\"urn:lote\">";
  for (int i = 0; i < 50; ++i) {
    lote += "<evento>" + assinado;
    for (int t = 0; t < 3; ++t) lote += "<tot>" + assinado + "</tot>";
    lote += "</evento>";
  }
  const Leituras respostas = ler(lote + "</lote>");
  EXPECT_EQ(respostas.documento, "(nada)");
  EXPECT_EQ(respostas.varredura, "(nada)");
}

TEST(MarkupCounterRoutes, AttributesCountAsTheRecoveringScannerReadsThem) {
  // The document parser stops at a tag's first fault, but reads on (without
  // building anything) past the end of a comment, section or instruction
  // libxml2 cuts short.
  const struct {
    const char* caso;
    std::string texto;
    bool documentoLe;
  } casos[] = {
      {"values without blanks between", "<r>" + elemento(300, true) + "</r>", false},
      {"names without values among them", "<r><item x y" + elemento(300).substr(5) + "</r>", false},
      {"after an instruction libxml2 cannot read", "<r><? " + elemento(300) + "</r>", true},
      {"after a character that ends a comment", "<r><!-- \x01 " + elemento(300) + " --></r>", true},
      {"after a character that ends a CDATA section", "<r><![CDATA[ \x01 " + elemento(300) + "]]></r>", true},
      {"after an end tag without its '>'", "<r><x></x " + elemento(300) + "</r>", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Leituras l = ler(c.texto);
    EXPECT_EQ(l.varredura, kAtributosDemais);
    EXPECT_EQ(l.atributosLidos, 0u);
    if (c.documentoLe) {
      EXPECT_EQ(l.documento, kAtributosDemais);
      EXPECT_EQ(l.itens, kAtributosDemais);
    } else {
      EXPECT_EQ(l.documento.rfind("XML inválido", 0), 0u) << l.documento;
    }
  }
  // What the scanner reads on stays within the limit when the text does.
  const Leituras juntos = ler("<r>" + elemento(256, true) + "</r>");
  EXPECT_EQ(juntos.varredura, "(nada)");
  EXPECT_EQ(juntos.atributosLidos, 256u);
}

TEST(MarkupCounterRoutes, AttributesAreBoundedOverTheDocument) {
  // Elements of 256 attributes each, each within its limit, past 2^18 in all.
  // (Not items: the item reader would stop at its page's end.)
  const std::string um = "<x" + elemento(256).substr(5);
  std::string texto = "<r>";
  texto.reserve(1025 * um.size() + 8);
  for (int i = 0; i < 1025; ++i) texto += um;
  texto += "</r>";
  const std::string demais = "Documento XML com atributos demais (mais de 262144 no documento).";
  const Leituras l = ler(texto);
  EXPECT_EQ(l.documento, demais);
  EXPECT_EQ(l.varredura, demais);
  EXPECT_EQ(l.itens, demais);
}

}  // namespace
