#include "platform/xml/MarkupCounter.h"

#include <algorithm>
#include <initializer_list>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/xml/ParseError.h"

namespace plat::xml {

namespace {

bool space(uint32_t u) { return u == ' ' || u == '\t' || u == '\n' || u == '\r'; }
// What libxml2 may take for the first character of a name, and for the
// others; beyond ASCII every character, so the count never falls short.
bool nameStart(uint32_t u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}
bool nameChar(uint32_t u) { return nameStart(u) || (u >= '0' && u <= '9') || u == '.' || u == '-'; }
bool quote(uint32_t u) { return u == '"' || u == '\''; }

// An XML declaration is a few dozen characters; past this it is no longer
// read for its encoding.
constexpr std::size_t kMaxDeclaration = 1024;

const std::string kAceitas = "aceitas: UTF-8, ISO-8859-1, Windows-1252 e UTF-16 com marca de ordem de bytes";

// The value of the declaration's encoding, if it names one.
std::string encodingOf(std::string_view declaration) {
  const auto at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 8;
  while (i < declaration.size() && space(static_cast<unsigned char>(declaration[i]))) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  while (i < declaration.size() && space(static_cast<unsigned char>(declaration[i]))) ++i;
  if (i >= declaration.size() || !quote(static_cast<unsigned char>(declaration[i]))) return {};
  const char q = declaration[i++];
  const auto close = declaration.find(q, i);
  std::string value(declaration.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i));
  // It comes from outside and goes into a message: printable and short.
  if (value.size() > 40) value = value.substr(0, 40) + "...";
  for (char& c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  return value;
}

bool oneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void MarkupCounter::feed(std::string_view piece) {
  std::size_t at = 0;
  if (width_ == 0) {
    while (pendingSize_ < 4 && at < piece.size()) pending_[pendingSize_++] = static_cast<unsigned char>(piece[at++]);
    if (pendingSize_ < 4) return;
    decideUnit();
  }
  bytes(reinterpret_cast<const unsigned char*>(piece.data()) + at, piece.size() - at);
}

void MarkupCounter::finish() {
  if (width_ == 0) decideUnit();
  if (encoding_ == nullptr) decide(encodingOf(declaration_));
}

void MarkupCounter::decideUnit() {
  // The first bytes tell the code unit and the mark, as libxml2 tells them.
  auto b = [&](unsigned i) { return i < pendingSize_ ? int{pending_[i]} : -1; };
  const bool ucs4 = (b(0) == 0 && b(1) == 0 && ((b(2) == 0 && b(3) == '<') || (b(2) == 0xFE && b(3) == 0xFF))) ||
                    (b(2) == 0 && b(3) == 0 && ((b(0) == '<' && b(1) == 0) || (b(0) == 0xFF && b(1) == 0xFE)));
  if (ucs4) throw ParseError("Documento XML em UCS-4 não é aceito (" + kAceitas + ").");
  width_ = 1;
  if (b(0) == 0xFE && b(1) == 0xFF) {
    width_ = 2, bigEndian_ = true, markBytes_ = 2;
  } else if (b(0) == 0xFF && b(1) == 0xFE) {
    width_ = 2, bigEndian_ = false, markBytes_ = 2;
  } else if ((b(0) == 0 && b(1) == '<') || (b(0) == '<' && b(1) == 0)) {
    throw ParseError("Documento XML em UTF-16 sem marca de ordem de bytes não é aceito (" + kAceitas + ").");
  } else if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    markBytes_ = 3, utf8Mark_ = true;
  }
  markUnits_ = markBytes_ / width_;
  unsigned char held[4];
  const unsigned n = pendingSize_;
  std::copy(pending_, pending_ + n, held);
  pendingSize_ = 0;
  bytes(held, n);
}

void MarkupCounter::bytes(const unsigned char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t u = b[i];
    if (width_ > 1) {
      pending_[pendingSize_++] = b[i];
      if (pendingSize_ < width_) continue;
      u = bigEndian_ ? uint32_t{pending_[0]} << 8 | pending_[1] : uint32_t{pending_[1]} << 8 | pending_[0];
      pendingSize_ = 0;
    }
    if (encoding_ == nullptr) head(u);
    unit(u);
  }
}

void MarkupCounter::head(uint32_t u) {
  // The declaration, if the text (after its mark) begins with one.
  if (markUnits_ > 0) {
    --markUnits_;
    return;
  }
  // The recovering reader drops blanks before the declaration with it.
  if (declaration_.empty() && recovering_ && space(u)) return;
  declaration_ += u < 0x80 ? static_cast<char>(u) : '?';
  static constexpr std::string_view opening = "<?xml";
  const std::size_t n = declaration_.size();
  if (n <= opening.size()) {
    if (declaration_[n - 1] != opening[n - 1]) decide({});
  } else if (n == opening.size() + 1) {
    if (!space(u)) decide({});  // an instruction such as "<?xml-stylesheet", no declaration
  } else if (declaration_.ends_with("?>")) {
    decide(encodingOf(declaration_));
  } else if (n > kMaxDeclaration) {
    throw ParseError("Documento XML com declaração inicial longa demais.");
  }
}

void MarkupCounter::decide(std::string_view declared) {
  declared_ = declared;
  std::string name(declared);
  for (char& c : name) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  const bool utf8 = name.empty() || oneOf(name, {"UTF-8", "UTF8"});
  const bool latin1 = oneOf(name, {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1"});
  const bool cp1252 = oneOf(name, {"WINDOWS-1252", "CP1252"});
  const bool utf16 = oneOf(name, {"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE"});
  const std::string shown(declared);
  if (width_ == 2) {
    const char* own = bigEndian_ ? "UTF-16BE" : "UTF-16LE";
    if (name.empty() || name == "UTF-16" || name == "UTF16" || name == own) {
      encoding_ = own;
      return;
    }
    if (utf16 || utf8 || latin1 || cp1252)
      throw ParseError(strprintf("Documento XML com marca de %s mas declarado em %s.", own, shown.c_str()));
  } else {
    if (utf8 || ((latin1 || cp1252) && utf8Mark_)) {
      encoding_ = "UTF-8";
      return;
    }
    if (latin1 || cp1252) {
      encoding_ = latin1 ? "ISO-8859-1" : "WINDOWS-1252";
      return;
    }
    if (utf16) {
      throw ParseError(strprintf(utf8Mark_ ? "Documento XML com marca de UTF-8 mas declarado em %s."
                                          : "Documento XML declarado em %s sem a marca de ordem de bytes.",
                                shown.c_str()));
    }
  }
  throw ParseError(
      strprintf("Documento XML na codificação %s, que não é aceita (%s).", shown.c_str(), kAceitas.c_str()));
}

bool MarkupCounter::ends(uint32_t repeated, std::size_t times, uint32_t u) {
  // The terminators ("-->", "]]>", "?>") are one unit repeated, then '>'.
  if (u == '>' && matched_ >= times) {
    matched_ = 0;
    return true;
  }
  matched_ = u == repeated ? std::min(matched_ + 1, times) : 0;
  return false;
}

bool MarkupCounter::step(TagState& t, uint32_t u, bool recovering) {
  // As a document is read, libxml2 reads attributes only while the tag is
  // well formed: name, blank, name, '=', quoted value, and again; at the
  // first fault it reads no more of them. The recovering parser goes on: a
  // value may follow the last without a blank, a name without a value is
  // skipped, and only a character that cannot begin a name ends the tag.
  // Counting the same way keeps text that only looks like a tag (a script
  // of a foreign page, "i<n; x=1; y=2") from counting. '<' never stands
  // inside a tag, not even in a value: it opens the next one (the caller
  // sees to it).
  auto beginName = [&] {
    t.tag = Tag::AttributeName;
    t.nameLength = 1;
    t.xmlns = u == 'x';
  };
  auto extendName = [&] {
    static constexpr std::string_view prefix = "xmlns";
    if (t.nameLength < prefix.size())
      t.xmlns = t.xmlns && u == static_cast<unsigned char>(prefix[t.nameLength]);
    else if (t.nameLength == prefix.size())
      t.xmlns = t.xmlns && u == ':';
    ++t.nameLength;
  };
  auto again = [&] {
    t.tag = Tag::BeforeAttribute;
    return step(t, u, recovering);
  };
  if (t.tag == Tag::Value) {
    if (u == t.quote) t.tag = recovering ? Tag::BeforeAttribute : Tag::AfterValue;
    return false;
  }
  if (u == '>') {
    t.tag = Tag::Broken;
    return false;
  }
  if (t.tag == Tag::Open) {
    t.tag = nameStart(u) ? Tag::Name : Tag::Broken;
    return false;
  }
  if (recovering) {
    switch (t.tag) {
      case Tag::Name:
        if (!nameChar(u)) return again();
        return false;
      case Tag::BeforeAttribute:
        if (nameStart(u))
          beginName();
        else if (!space(u))
          t.tag = Tag::Broken;
        return false;
      case Tag::AttributeName:
        if (u == '=') {
          t.tag = Tag::BeforeValue;
        } else if (space(u)) {
          t.tag = Tag::BeforeEquals;
        } else if (nameChar(u)) {
          extendName();
        } else {
          return again();
        }
        return false;
      case Tag::BeforeEquals:
        if (u == '=') {
          t.tag = Tag::BeforeValue;
          return false;
        }
        return space(u) ? false : again();
      case Tag::BeforeValue:
        if (quote(u)) {
          t.tag = Tag::Value, t.quote = u;
          return true;
        }
        return space(u) ? false : again();
      case Tag::Open:
      case Tag::Value:
      case Tag::AfterValue:
      case Tag::Broken: return false;
    }
    return false;
  }
  switch (t.tag) {
    case Tag::Name:
      if (space(u))
        t.tag = Tag::BeforeAttribute;
      else if (u == '/' || u == '=' || quote(u))
        t.tag = Tag::Broken;
      return false;
    case Tag::BeforeAttribute:
      if (space(u)) return false;
      if (u == '/' || u == '=' || quote(u))
        t.tag = Tag::Broken;
      else
        beginName();
      return false;
    case Tag::AttributeName:
      if (u == '=') {
        t.tag = Tag::BeforeValue;
        return true;
      }
      if (space(u))
        t.tag = Tag::BeforeEquals;
      else if (u == '/' || quote(u))
        t.tag = Tag::Broken;
      else
        extendName();
      return false;
    case Tag::BeforeEquals:
      if (u == '=') {
        t.tag = Tag::BeforeValue;
        return true;
      }
      if (!space(u)) t.tag = Tag::Broken;
      return false;
    case Tag::BeforeValue:
      if (quote(u))
        t.tag = Tag::Value, t.quote = u;
      else if (!space(u))
        t.tag = Tag::Broken;
      return false;
    case Tag::AfterValue: t.tag = space(u) ? Tag::BeforeAttribute : Tag::Broken; return false;
    case Tag::Open:
    case Tag::Value:
    case Tag::Broken: return false;
  }
  return false;
}

void MarkupCounter::attribute(bool declaresNamespace) {
  if (++attributes_ > limits_.maxAttributes)
    throw ParseError(strprintf("Documento XML com atributos demais num elemento (mais de %zu).", limits_.maxAttributes));
  if (++allAttributes_ > limits_.maxDocumentAttributes)
    throw ParseError(
        strprintf("Documento XML com atributos demais (mais de %zu no documento).", limits_.maxDocumentAttributes));
  if (declaresNamespace && ++namespaces_ > limits_.maxNamespaces)
    throw ParseError(
        strprintf("Documento XML com declarações de namespace demais (mais de %zu).", limits_.maxNamespaces));
}

void MarkupCounter::unit(uint32_t u) {
  // The attributes: every '<' begins a start tag's reading.
  if (u == '<') {
    reading_ = TagState{Tag::Open};
    attributes_ = 0;
  } else if (step(reading_, u, recovering_)) {
    attribute(reading_.xmlns && reading_.nameLength >= 5);
  }
  // The elements: start tags outside comments and the like.
  switch (mode_) {
    case Mode::Text:
      if (u == '<') mode_ = Mode::Open;
      return;
    case Mode::Open:
      if (u == '/') {
        mode_ = Mode::EndTag;
      } else if (u == '?') {
        mode_ = Mode::Instruction, matched_ = 0;
      } else if (u == '!') {
        mode_ = Mode::Bang, matched_ = 0;
      } else {
        if (++elements_ > limits_.maxElements)
          throw ParseError(strprintf("Documento XML com elementos demais (mais de %zu).", limits_.maxElements));
        // Nothing more counts before the next '<', which opens the next tag
        // even inside a value: the rest of this one reads as text.
        mode_ = u == '<' ? Mode::Open : Mode::Text;
      }
      return;
    case Mode::Bang: {
      // "<!--" opens a comment, "<![CDATA[" a section; anything else is a
      // declaration up to its '>'. matched_ counts the units of the prefix
      // read after "<!".
      static constexpr std::string_view comment = "--", cdata = "[CDATA[";
      const bool inComment = matched_ < comment.size() && u == static_cast<unsigned char>(comment[matched_]) &&
                             (matched_ == 0 || !inCData_);
      const bool inCData =
          matched_ < cdata.size() && u == static_cast<unsigned char>(cdata[matched_]) && (matched_ == 0 || inCData_);
      if (inComment || inCData) {
        inCData_ = inCData;
        ++matched_;
        if (inComment && matched_ == comment.size()) mode_ = Mode::Comment, matched_ = 0;
        if (inCData && matched_ == cdata.size()) mode_ = Mode::CData, matched_ = 0;
        return;
      }
      mode_ = u == '>' ? Mode::Text : Mode::Declaration;
      matched_ = 0;
      return;
    }
    case Mode::EndTag:
    case Mode::Declaration:
      if (u == '>') mode_ = Mode::Text;
      return;
    case Mode::Comment:
      if (ends('-', 2, u)) mode_ = Mode::Text;
      return;
    case Mode::CData:
      if (ends(']', 2, u)) mode_ = Mode::Text;
      return;
    case Mode::Instruction:
      if (ends('?', 1, u)) mode_ = Mode::Text;
      return;
  }
}

}  // namespace plat::xml
