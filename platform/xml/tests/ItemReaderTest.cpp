/*
 * Feeds small batches to an ItemReader cut into pieces and compares the page it yields: the items'
 * text, whether more follow, and whether the mark element was seen. Every test goes through
 * lerEmPedacos, which feeds until the reader declines, calls finish, and only then reads the
 * results. An error in the text surfaces as an exception from that call, so refusals are tested on
 * the whole helper.
 */
#include "platform/xml/ItemReader.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"

namespace {

using plat::xml::ItemReader;

struct Lido {
  std::vector<std::string> itens;  // "*" before an oversized one
  bool mais = false, marca = false;
};

Lido lerEmPedacos(const std::string& xml, std::size_t pedaco, std::size_t maxItens = 3, std::size_t maxBytes = 200) {
  ItemReader leitor("item", "lote", maxItens, maxBytes);
  for (std::size_t i = 0; i < xml.size(); i += pedaco) {
    // A false from feed ends the feeding without telling why; finish, called either way, throws if
    // the text was refused.
    if (!leitor.feed(std::string_view(xml).substr(i, pedaco))) break;
  }
  leitor.finish();
  Lido lido;
  for (const auto& item : leitor.items()) lido.itens.push_back((item.oversized ? "*" : "") + item.xml);
  lido.mais = leitor.more();
  lido.marca = leitor.sawMark();
  return lido;
}

TEST(ItemReader, KeepsThePagesItemsStandingAloneWhateverThePieces) {
  const std::string lote =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lote xmlns=\"urn:n\" xmlns:p=\"urn:p\" xmlns:x=\"urn:x\">"
      "<grupo><item NSU=\"1\"><p:a>1 &amp; 2</p:a></item></grupo>texto solto<outro/>"
      "<item NSU=\"2\" xmlns=\"urn:m\"><b/><!-- c --><item NSU=\"9\"/></item>"
      "<item NSU=\"3\"><![CDATA[<x>]]></item></lote>";
  // Declarations in scope are copied onto each item ahead of its own attributes. Item 2's own
  // urn:m replaces the inherited urn:n, its nested item stays inside it, and CDATA comes back as
  // escaped text.
  const std::vector<std::string> esperados = {
      "<item xmlns=\"urn:n\" xmlns:p=\"urn:p\" xmlns:x=\"urn:x\" NSU=\"1\"><p:a>1 &amp; 2</p:a></item>",
      "<item xmlns=\"urn:m\" xmlns:p=\"urn:p\" xmlns:x=\"urn:x\" NSU=\"2\"><b/><!-- c --><item NSU=\"9\"/></item>",
      "<item xmlns=\"urn:n\" xmlns:p=\"urn:p\" xmlns:x=\"urn:x\" NSU=\"3\">&lt;x&gt;</item>",
  };
  for (const std::size_t pedaco : {std::size_t{1}, std::size_t{7}, lote.size()}) {
    SCOPED_TRACE(pedaco);
    const Lido lido = lerEmPedacos(lote, pedaco);
    EXPECT_EQ(lido.itens, esperados);
    // Three items exactly fill the page of three, which alone does not mean that more follow.
    EXPECT_FALSE(lido.mais);
    EXPECT_TRUE(lido.marca);
  }
}

// A batch of tiny elements costs many times its bytes as a tree: only one
// page of bounded items is ever held.
TEST(ItemReader, HoldsOnePageOfBoundedItems) {
  std::string miudos;
  for (int i = 0; i < 100000; ++i) miudos += "<a/>";
  const std::string lote = "<lote>" + miudos + "<item NSU=\"1\">" + miudos + "</item><item NSU=\"2\"><b>ok</b></item>" +
                           "<item NSU=\"3\"/><item NSU=\"4\"/>" + miudos + "</lote>";
  const Lido lido = lerEmPedacos(lote, 65536);
  // Item 1 exceeds 200 bytes, so only its start tag is kept, yet it takes a place on the page.
  // Item 4 is left out and sets more().
  EXPECT_EQ(lido.itens,
            (std::vector<std::string>{"*<item NSU=\"1\"/>", "<item NSU=\"2\"><b>ok</b></item>", "<item NSU=\"3\"/>"}));
  EXPECT_TRUE(lido.mais);
  // Text counts as it will be written.
  std::string es;
  // Fifty characters once decoded, but 250 bytes as written, which is over the limit of 200.
  for (int i = 0; i < 50; ++i) es += "&amp;";
  const Lido texto = lerEmPedacos("<lote><item>" + es + "</item></lote>", 1000, 3, 200);
  EXPECT_EQ(texto.itens, std::vector<std::string>{"*<item/>"});
  // The mark may be the root or below it, or missing.
  EXPECT_TRUE(lerEmPedacos("<r><x><lote/></x></r>", 3).marca);
  // A mark inside an item is content of that item and does not count.
  EXPECT_FALSE(lerEmPedacos("<r><item><lote/></item></r>", 3).marca);
}

TEST(ItemReader, RefusesWhatAnyDocumentIsRefused) {
  const char* ruins[] = {
      "<!DOCTYPE lote [<!ENTITY e \"boom\">]><lote><item>&e;</item></lote>",
      "<lote><item></lote>",
      "<lote><item>&e;</item></lote>",
      "<lote><item/>",
      "",
  };
  // The empty text never enters the feeding loop, so its refusal has to come from finish.
  for (const char* xml : ruins) EXPECT_THROW(lerEmPedacos(xml, 5), plat::Exception) << xml;
  std::string fundo;
  for (int i = 0; i < 300; ++i) fundo += "<a>";
  EXPECT_THROW(lerEmPedacos("<lote><item>" + fundo + "</item></lote>", 4096), plat::Exception);
  // Text after a full page is not looked at.
  EXPECT_NO_THROW(lerEmPedacos("<lote><item/><item/><item/><item/><quebrado", 2));
}

}  // namespace
