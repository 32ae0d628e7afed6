#pragma once
// Reads a large document that arrives in pieces (a push parser) and keeps
// only its "items": the elements of one local name below the root, each as
// stand-alone XML text (its element declares every namespace in scope). Everything else is read and let go, so what is
// held is bounded by the items kept, never by the document: at most `maxItems` items, and an item whose text passes
// `maxItemBytes` is kept only as its empty start tag (attributes and namespaces) marked oversized, its content dropped
// as it is read.
//
// Parsing is as Document::parse's: no network, no DTD, no entity of the
// document, a document type declaration refused, the encodings it accepts,
// libxml2's depth and text limits, and Limits' counts of attributes and
// namespace declarations (elements are not counted: only the items kept are
// held). An item inside an item is part of the outer one.
//
// One object reads one document, on one thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::xml {

class ItemReader {
 public:
  struct Item {
    // The item as stand-alone UTF-8 XML (Node::toStandaloneString).
    std::string xml;
    // Passed maxItemBytes: `xml` is the empty element with its attributes.
    bool oversized = false;
  };

  // `itemName`: the items' local name; `markName`: another local name whose
  // presence anywhere (root included) is reported by sawMark.
  ItemReader(std::string itemName, std::string markName, std::size_t maxItems, std::size_t maxItemBytes);
  ~ItemReader();
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  // The next piece of the document. False once the reader takes no more: the
  // page is full (another item began after maxItems) or the text failed;
  // later pieces are ignored.
  bool feed(std::string_view piece);
  // The end of the document. Throws plat::Exception for malformed text, a
  // document type declaration or a text past libxml2's limits; not for a
  // text cut off after the page was full.
  void finish();

  const std::vector<Item>& items() const { return items_; }
  // An item began after the page was full.
  bool more() const { return more_; }
  bool sawMark() const { return sawMark_; }

 private:
  struct State;
  friend struct State;
  static std::string standalone(void* node);
  std::unique_ptr<State> state_;
  std::vector<Item> items_;
  bool more_ = false;
  bool sawMark_ = false;
};

}  // namespace plat::xml
