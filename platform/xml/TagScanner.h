#pragma once
// A streaming reader of tags for answers that are read as a sequence of
// start tags, texts and end tags rather than as a tree: government answers,
// and the fault texts the transport makes up, which may hold two top-level
// elements or a foreign HTML page with unclosed tags.
//
// Names are given as written (with their prefix); attributes in the order
// they stand in the tag, namespace declarations included. An empty element
// gives a start and an end; text that is only whitespace gives nothing; a
// leading XML declaration is dropped. Malformed input is read leniently:
// what libxml2 cannot recover ends the scan quietly, and what was read
// counts. No network, no DTD, no entity of the document is expanded.
//
// An element's namespace is resolved from the declarations in scope where it
// stands (namespaceUri, during its start and end handlers), for readers that
// must tell an answer's own elements from look-alikes.
//
// One scan at a time per object; the handlers run on the scanning thread.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/xml/Xml.h"

namespace plat::xml {

class TagScanner {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  std::function<void(const std::string& name, const Attributes& attributes)> onStartTag;
  // Decoded text (UTF-8) of an element, between two tags.
  std::function<void(const std::string& text)> onContent;
  std::function<void(const std::string& name)> onEndTag;
  // When set, a text holding a document type declaration ("<!DOCTYPE", in
  // any case, anywhere) is refused: scan throws plat::Exception before any
  // handler runs. Off by default: the scanner then reads such a declaration
  // as misplaced text.
  bool refuseDoctype = false;

  // Reads `text` to its end or until stop(): UTF-8, or ISO-8859-1 or
  // Windows-1252 as its declaration says. Throws plat::Exception for a text
  // past a limit or in another encoding (MarkupCounter); an exception of a
  // handler ends the scan and is thrown from here.
  void scan(std::string_view text, const Limits& limits = {});
  // Called from a handler: no handler runs after it returns.
  void stop() { stopped_ = true; }
  // From onStartTag or onEndTag: the namespace URI of that element (its
  // prefix, or the default namespace, resolved among the declarations in
  // scope); empty for an element in no namespace or an undeclared prefix.
  const std::string& namespaceUri() const { return namespace_; }

 private:
  friend struct TagScannerCallbacks;
  void flushText();
  void guarded(const std::function<void()>& handler);

  // The namespaces in scope: the URIs bound to each prefix, innermost last
  // (the default namespace has an empty prefix), and the prefixes each open
  // element declared, innermost last, to unbind at its end.
  std::unordered_map<std::string, std::vector<std::string>> bindings_;
  std::vector<std::vector<std::string>> scopes_;
  std::string namespace_;
  std::string text_;
  bool stopped_ = false;
  int depth_ = 0;
  std::exception_ptr error_;
  void* context_ = nullptr;
};

}  // namespace plat::xml
