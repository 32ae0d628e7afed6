#pragma once
// Counts the markup of an XML text before libxml2 reads it: the start tags
// of the whole text and the attributes of each. libxml2 checks an element's
// attributes against each other and appends each to a list it walks, both in
// time quadratic in their number, before any callback could stop it: one
// element of 100,000 attributes takes half a minute. The limits of Limits
// are enforced here, on the raw text, so a text past them never reaches it.
//
// The count is lexical: a start tag is '<' followed by anything but '/', '!'
// or '?'; its attributes are those read as libxml2 reads them (a name, '=',
// a quoted value, blanks between) up to its '>' or the first fault.
// Comments, CDATA sections, processing instructions and declarations are
// skipped. Texts in UTF-16 or UCS-4 (told by their first bytes, as libxml2
// tells them) are read by their own code units; everything else byte by byte,
// which fits UTF-8 and the single-byte code pages the fiscal documents use.
// Malformed text is counted as well as it goes and left to the parser.
//
// One object counts one text, given whole or in pieces, on one thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/Xml.h"

namespace plat::xml {

class MarkupCounter {
 public:
  explicit MarkupCounter(const Limits& limits) : limits_(limits) {}

  // The next piece of the text. Throws plat::Exception, with the limit in
  // its message, once the text holds more elements than limits.maxElements
  // or an element more attributes than limits.maxAttributes.
  void feed(std::string_view piece);

  std::size_t elements() const { return elements_; }

 private:
  enum class Mode { Text, Open, Bang, StartTag, EndTag, Comment, CData, Instruction, Declaration };
  // Where a start tag's reading stands: its name, between attributes, in an
  // attribute's name, before its '=', before its value, in its value, right
  // after it, or past a fault (no more attributes are read).
  enum class Tag { Name, BeforeAttribute, AttributeName, BeforeEquals, BeforeValue, Value, AfterValue, Broken };
  void unit(uint32_t u);
  void startTag(uint32_t u);
  // Advances the match of a terminator made of `times` units `repeated` and
  // a '>' by unit `u`; true once whole.
  bool ends(uint32_t repeated, std::size_t times, uint32_t u);

  Limits limits_;
  unsigned width_ = 0;  // bytes per code unit once known; 0 before
  bool bigEndian_ = false;
  unsigned char pending_[4] = {};
  unsigned pendingSize_ = 0;
  bool decided_ = false;
  Mode mode_ = Mode::Text;
  Tag tag_ = Tag::Name;
  uint32_t quote_ = 0;       // the quote of the value being read
  std::size_t matched_ = 0;  // units of a terminator or prefix matched so far
  bool inCData_ = false;     // the prefix matched after "<!" is "[CDATA["
  std::size_t attributes_ = 0;
  std::size_t elements_ = 0;
};

}  // namespace plat::xml
