#include "platform/xml/MarkupCounter.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/xml/ParseError.h"

namespace plat::xml {

void MarkupCounter::feed(std::string_view piece) {
  std::size_t at = 0;
  if (!decided_) {
    // The first four bytes tell the code unit; a text shorter than that is
    // read by bytes once it ends, which changes nothing for so little.
    while (pendingSize_ < 4 && at < piece.size()) pending_[pendingSize_++] = static_cast<unsigned char>(piece[at++]);
    if (pendingSize_ < 4) return;
    const unsigned char* b = pending_;
    width_ = 1;
    if ((b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<') ||
        (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)) {
      width_ = 4, bigEndian_ = true;
    } else if ((b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0) ||
               (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)) {
      width_ = 4, bigEndian_ = false;
    } else if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<')) {
      width_ = 2, bigEndian_ = true;
    } else if ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0)) {
      width_ = 2, bigEndian_ = false;
    }
    decided_ = true;
    const unsigned held = pendingSize_;
    pendingSize_ = 0;
    for (unsigned i = 0; i < held; ++i) {
      pending_[pendingSize_++] = b[i];
      if (pendingSize_ == width_) {
        uint32_t u = 0;
        for (unsigned k = 0; k < width_; ++k)
          u = bigEndian_ ? (u << 8) | pending_[k] : u | uint32_t{pending_[k]} << (8 * k);
        pendingSize_ = 0;
        unit(u);
      }
    }
  }
  for (; at < piece.size(); ++at) {
    if (width_ == 1) {
      unit(static_cast<unsigned char>(piece[at]));
      continue;
    }
    pending_[pendingSize_++] = static_cast<unsigned char>(piece[at]);
    if (pendingSize_ < width_) continue;
    uint32_t u = 0;
    for (unsigned k = 0; k < width_; ++k)
      u = bigEndian_ ? (u << 8) | pending_[k] : u | uint32_t{pending_[k]} << (8 * k);
    pendingSize_ = 0;
    unit(u);
  }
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

namespace {
bool space(uint32_t u) { return u == ' ' || u == '\t' || u == '\n' || u == '\r'; }
}  // namespace

void MarkupCounter::startTag(uint32_t u) {
  // libxml2 reads attributes only while the tag is well formed: name, space,
  // name, '=', quoted value, and again; at the first fault it reads no more
  // of them. Counting the same way keeps text that only looks like a tag (a
  // script of a foreign page, "i<n; x=1; y=2") from counting. '<' never
  // stands inside a tag, not even in a value: it opens the next one.
  if (u == '<') {
    mode_ = Mode::Open;
    return;
  }
  if (tag_ == Tag::Value) {
    if (u == quote_) tag_ = Tag::AfterValue;
    return;
  }
  if (u == '>') {
    mode_ = Mode::Text;
    return;
  }
  switch (tag_) {
    case Tag::Name:
      if (space(u))
        tag_ = Tag::BeforeAttribute;
      else if (u == '/' || u == '=' || u == '"' || u == '\'')
        tag_ = Tag::Broken;
      return;
    case Tag::BeforeAttribute:
      if (!space(u)) tag_ = u == '/' || u == '=' || u == '"' || u == '\'' ? Tag::Broken : Tag::AttributeName;
      return;
    case Tag::AttributeName:
      if (u == '=') {
        tag_ = Tag::BeforeValue;
        if (++attributes_ > limits_.maxAttributes)
          throw ParseError(
              strprintf("Documento XML com atributos demais num elemento (mais de %zu).", limits_.maxAttributes));
      } else if (space(u)) {
        tag_ = Tag::BeforeEquals;
      } else if (u == '/' || u == '"' || u == '\'') {
        tag_ = Tag::Broken;
      }
      return;
    case Tag::BeforeEquals:
      if (u == '=') {
        tag_ = Tag::AttributeName;
        startTag(u);
      } else if (!space(u)) {
        tag_ = Tag::Broken;
      }
      return;
    case Tag::BeforeValue:
      if (u == '"' || u == '\'') {
        tag_ = Tag::Value, quote_ = u;
      } else if (!space(u)) {
        tag_ = Tag::Broken;
      }
      return;
    case Tag::AfterValue: tag_ = space(u) ? Tag::BeforeAttribute : Tag::Broken; return;
    case Tag::Value:
    case Tag::Broken: return;
  }
}

void MarkupCounter::unit(uint32_t u) {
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
        mode_ = Mode::StartTag, tag_ = Tag::Name, quote_ = 0, attributes_ = 0;
        unit(u);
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
    case Mode::StartTag: startTag(u); return;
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
