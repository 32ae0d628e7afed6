// Any text from outside through the three XML readers (the tree, the tag
// scanner, the item reader in small pieces), under small limits, and what
// they hand over checked against those limits: libxml2 must never read more
// than the count let through, whatever the encoding, the faults or the
// recovery. A reader that hands over more aborts the run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/xml/ItemReader.h"
#include "platform/xml/TagScanner.h"
#include "platform/xml/Xml.h"

namespace {

const plat::xml::Limits kLimites{
    .maxBytes = 1 << 20, .maxAttributes = 4, .maxElements = 64, .maxDocumentAttributes = 16, .maxNamespaces = 3};

void exigir(bool condicao, const char* oQue) {
  if (condicao) return;
  std::fprintf(stderr, "fuzz_xml: %s past the limit\n", oQue);
  std::abort();
}

void percorrer(const plat::xml::Node& no, std::size_t& elementos, std::size_t& atributos) {
  ++elementos;
  atributos += no.attributeCount();
  exigir(no.attributeCount() <= kLimites.maxAttributes, "an element of the tree holds attributes");
  for (const plat::xml::Node& filho : no.children()) percorrer(filho, elementos, atributos);
}

void semeia() {
  std::filesystem::path pasta;
  if (!vorn_fuzz::seedFolder(pasta)) return;
  vorn_fuzz::writeSeed("nfe", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"urn:n\"><item a=\"1\" b='2'/>"
                              "<!-- c --><![CDATA[x]]><?pi y?><p:item xmlns:p=\"urn:p\"/></NFe>");
  vorn_fuzz::writeSeed("latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><item a=\"\xE7\"/></r>");
  vorn_fuzz::writeSeed("utf16", std::string("\xFF\xFE<\0r\0 \0a\0=\0\"\0\x31\0\"\0/\0>\0", 22));
  vorn_fuzz::writeSeed("junto", "<r><item a=\"1\"b=\"2\"c=\"3\" d e='4'/><? <x f=\"5\"/></x <y g=\"6\"/></r>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::xml::init();
  semeia();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view texto = vorn_fuzz::asText(data, size);
  try {
    const auto documento = plat::xml::Document::parse(texto, kLimites);
    std::size_t elementos = 0, atributos = 0;
    percorrer(documento.root(), elementos, atributos);
    exigir(elementos <= kLimites.maxElements, "the tree's elements");
    exigir(atributos <= kLimites.maxDocumentAttributes, "the tree's attributes");
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  try {
    plat::xml::TagScanner scanner;
    std::size_t atributos = 0, declaracoes = 0;
    scanner.onStartTag = [&](const std::string&, const plat::xml::TagScanner::Attributes& lidos) {
      exigir(lidos.size() <= kLimites.maxAttributes, "a tag's scanned attributes");
      atributos += lidos.size();
      for (const auto& [nome, valor] : lidos) declaracoes += nome == "xmlns" || nome.starts_with("xmlns:");
      exigir(atributos <= kLimites.maxDocumentAttributes, "the scanned attributes");
      exigir(declaracoes <= kLimites.maxNamespaces, "the scanned namespace declarations");
      (void)scanner.namespaceUri();
    };
    scanner.scan(texto, kLimites);
  } catch (const plat::Exception&) {
  }
  try {
    plat::xml::ItemReader leitor("item", "r", 4, 256);
    for (std::size_t i = 0; i < texto.size(); i += 7) {
      if (!leitor.feed(texto.substr(i, 7))) break;
    }
    leitor.finish();
    for (const auto& item : leitor.items()) (void)plat::xml::Document::parse(item.xml);
  } catch (const plat::Exception&) {
  }
  return 0;
}
