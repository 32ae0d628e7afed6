#pragma once
// A thin DOM over libxml2: a Document owns the tree, a Node is a light handle
// into it, valid as long as its Document lives and the node is not removed.
//
// Parsing treats every document as coming from outside: no network access,
// no DTD loading, no entity substitution, a document type declaration is
// refused outright, and the text has limits of size, elements and attributes
// per element (Limits). Names compare by their
// local part (the text after a namespace prefix), as the fiscal documents
// carry a default namespace; a reader that must tell vocabularies apart asks
// each element its namespaceUri(). Texts are UTF-8.
//
// Call plat::xml::init() once in main before threads start; after that,
// different Documents may be used on different threads at once, one Document
// by one thread at a time.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace plat::xml {

void init();

class Document;
class ItemReader;
struct SignatureAccess;  // Signature.cpp: the signer works on the libxml2 tree

class Node {
 public:
  Node() = default;
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Node& other) const { return node_ == other.node_; }

  bool isElement() const;
  // Local name of an element ("infNFe" for "nfe:infNFe"); "#text" for text.
  std::string name() const;
  // The namespace URI of an element, as declared (or inherited) where it
  // stands; empty for an element in no namespace, for a null handle and for
  // other kinds of node. name() alone cannot tell a look-alike from another
  // vocabulary apart from the element a reader expects.
  std::string namespaceUri() const;
  // All the text below the node, entities left as written.
  std::string text() const;
  // Replaces the node's children by one text node (escaped on output).
  void setText(std::string_view text);

  // The first element of that local name in the node's subtree, the node
  // itself left out, searched depth first in document order; null when none.
  Node findFirst(std::string_view name) const;
  // The first direct child element of that name; null when none.
  Node child(std::string_view name) const;
  // The first child node of any kind (text included); null when none.
  Node firstChild() const;
  // Direct child elements, in order.
  std::vector<Node> children() const;
  Node nextSibling() const;  // next element sibling
  Node parent() const;       // null for the root element

  std::optional<std::string> attribute(std::string_view name) const;
  // How many attributes the element carries (namespace declarations are not
  // attributes); 0 for a null handle.
  std::size_t attributeCount() const;
  void setAttribute(std::string_view name, std::string_view value);

  // Appends a new element (in the node's namespace) with an optional text.
  Node appendChild(std::string_view name, std::string_view text = {});
  // Appends a deep copy of `other`, which may belong to another document.
  Node appendCopy(Node other);
  // Unlinks the node from its document and frees it with its subtree; the
  // handle (and handles into the subtree) are invalid afterwards.
  void remove();

  // The node and its subtree as XML text.
  std::string toString() const;
  // The element and its subtree as UTF-8 XML text that stands alone: the
  // namespaces it and its descendants use but an ancestor declared are
  // declared on it (and no other inherited ones), and nothing is reformatted,
  // so a signature inside it still verifies. Empty for a null handle.
  std::string toStandaloneString() const;

 private:
  friend class Document;
  friend class ItemReader;
  friend struct SignatureAccess;
  explicit Node(_xmlNode* node) : node_(node) {}
  _xmlNode* node_ = nullptr;
};

// What a text from outside may hold; a text past any limit is refused before
// libxml2 reads it (MarkupCounter). The counts are far above any document
// this system reads: the fiscal layouts have at most a few attributes per
// element (the richest, with its namespace declarations, under 10) and
// declare one or two namespaces per document (an answer on a batch of 50
// signed events, with its totals, a few hundred), and an NF-e of 990 items or a DF-e batch of 50 documents
// holds well under 100,000 elements and a few thousand attributes. They
// bound what a hostile text costs: libxml2 spends time quadratic in an
// element's attributes and in the namespaces in scope times the elements,
// and a tree node per element and per attribute.
struct Limits {
  std::size_t maxBytes = 64u << 20;                // size of the text to parse
  std::size_t maxAttributes = 256;                 // attributes of one element, namespace declarations included
  std::size_t maxElements = 1024 * 1024;           // elements of the whole text
  std::size_t maxDocumentAttributes = 256 * 1024;  // attributes of the whole text, namespace declarations included
  std::size_t maxNamespaces = 1024;                 // namespace declarations of the whole text
};

class Document {
 public:
  // Parses text; throws ParseError (ParseError.h) with the parser's reason on
  // malformed text, a document type declaration, text above a limit, or an
  // encoding other than UTF-8, ISO-8859-1, Windows-1252 and UTF-16 with its
  // byte-order mark, and plat::Exception when the parser cannot be prepared. Text that begins with the UTF-8 byte-order mark is read
  // as UTF-8 even if it declares ISO-8859-1 or Windows-1252; other text
  // follows its declaration (MarkupCounter decides).
  static Document parse(std::string_view text, const Limits& limits = {});
  // Reads and parses a file (same rules); a missing file throws.
  static Document load(const std::string& path, const Limits& limits = {});
  // A new document whose root element has that name (and namespace URI).
  static Document create(std::string_view rootName, std::string_view namespaceUri = {});

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node root() const;
  // A deep copy of the whole document (declaration, namespaces and all);
  // changing one leaves the other as it was.
  Document copy() const;
  // The whole document as UTF-8 XML text with its declaration; `indent` puts
  // each element on its own line, indented by depth (files people diff).
  std::string toString(bool indent = false) const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  explicit Document(_xmlDoc* doc);
  std::unique_ptr<_xmlDoc, Free> doc_;
};

}  // namespace plat::xml
