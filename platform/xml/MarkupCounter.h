#pragma once
// Counts the markup of an XML text before libxml2 reads it, and decides the
// encoding libxml2 reads it in. libxml2 checks an element's attributes
// against each other, and looks each prefixed name up among every namespace
// declaration in scope, in time quadratic in their number, before any
// callback could stop it: one element of 100,000 attributes takes half a
// minute. The limits of Limits are enforced here, on the raw text, so a text
// past them never reaches it.
//
// The count only holds if it reads the characters the parser reads. The
// encoding is therefore decided here, from the byte-order mark and the XML
// declaration, and every reader hands that encoding to libxml2 and has it
// ignore the declaration. Accepted: UTF-8, ISO-8859-1 and Windows-1252, read
// byte by byte (markup is ASCII in all three), and UTF-16 with its mark, read
// by code units. A UTF-8 mark says UTF-8 over a declaration of one of the
// byte encodings (files rewritten as UTF-8 keep the declaration they had).
// Any other encoding, UTF-16 without its mark, or a declaration that
// contradicts the mark is refused.
//
// A start tag is '<' followed by a name outside comments, CDATA sections,
// instructions and declarations; each counts as an element. Attributes are
// counted as libxml2 reads them in a start tag: a name, '=', a quoted value,
// and again, either as a document is read (blanks between, nothing after the
// tag's first fault) or as the recovering parser reads (on past faults, with
// or without blanks). That reading begins at every '<', inside comments and
// the like too: libxml2 ends those at a character it refuses and reads tags
// again from there, and no start tag spans a '<'. (Past such a fault the
// document parser builds nothing, so the elements it reads cost no memory.)
//
// One object counts one text, given whole or in pieces, on one thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"

namespace plat::xml {

class MarkupCounter {
 public:
  // How the parser that follows reads a start tag.
  enum class Reading { Document, Recovering };

  explicit MarkupCounter(const Limits& limits, Reading reading = Reading::Document)
      : limits_(limits), recovering_(reading == Reading::Recovering) {}

  // The next piece of the text. Throws plat::Exception, with the limit in
  // its message, once the text is past a limit of `limits`, and for an
  // encoding that is not accepted.
  void feed(std::string_view piece);
  // The end of the text: decides the encoding of a text too short to tell.
  void finish();

  // The encoding libxml2 must read the text in, once decided (after the
  // text's first bytes and its XML declaration, if any); null before.
  const char* encoding() const { return encoding_; }
  // The bytes of the byte-order mark that begins the text, which the parser
  // must not be given: it is told the encoding instead.
  std::size_t markBytes() const { return markBytes_; }
  // The encoding the declaration names, as written (shortened, and made
  // printable); empty when it names none.
  const std::string& declaredEncoding() const { return declared_; }
  std::size_t elements() const { return elements_; }

 private:
  enum class Mode { Text, Open, Bang, EndTag, Comment, CData, Instruction, Declaration };
  // Where a start tag's reading stands: right after its '<', its name,
  // between attributes, in an attribute's name, before its '=', before its
  // value, in its value, right after it, or past a fault or the tag's end
  // (no more attributes are read).
  enum class Tag { Open, Name, BeforeAttribute, AttributeName, BeforeEquals, BeforeValue, Value, AfterValue, Broken };
  struct TagState {
    Tag tag = Tag::Broken;
    uint32_t quote = 0;          // the quote of the value being read
    std::size_t nameLength = 0;  // units of the attribute's name read
    bool xmlns = true;           // the name read so far may declare a namespace
  };
  // Advances a start tag's reading by unit `u`; true when `u` makes an
  // attribute count (its '=' as a document is read, its value's opening
  // quote as the recovering parser reads).
  static bool step(TagState& t, uint32_t u, bool recovering);
  void bytes(const unsigned char* b, std::size_t n);
  void decideUnit();
  void head(uint32_t u);
  void decide(std::string_view declared);
  void unit(uint32_t u);
  void attribute(bool declaresNamespace);
  // Advances the match of a terminator made of `times` units `repeated` and
  // a '>' by unit `u`; true once whole.
  bool ends(uint32_t repeated, std::size_t times, uint32_t u);

  Limits limits_;
  bool recovering_ = false;
  unsigned width_ = 0;  // bytes per code unit once known; 0 before
  bool bigEndian_ = false;
  unsigned char pending_[4] = {};
  unsigned pendingSize_ = 0;
  // The encoding: the mark, the declaration read so far (units as ASCII),
  // and the verdict.
  std::size_t markBytes_ = 0;
  std::size_t markUnits_ = 0;  // units of the mark still to skip
  bool utf8Mark_ = false;
  std::string declaration_;
  std::string declared_;
  const char* encoding_ = nullptr;

  Mode mode_ = Mode::Text;
  TagState reading_;         // the start tag the attribute count is in
  std::size_t matched_ = 0;  // units of a terminator or prefix matched so far
  bool inCData_ = false;     // the prefix matched after "<!" is "[CDATA["
  std::size_t attributes_ = 0;
  std::size_t allAttributes_ = 0;
  std::size_t namespaces_ = 0;
  std::size_t elements_ = 0;
};

}  // namespace plat::xml
