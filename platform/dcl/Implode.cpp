// The compressor: greedy LZ77 with one step of lazy evaluation over hash
// chains, written as the fixed prefix codes of Format.h.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dcl/Dcl.h"
#include "platform/dcl/Format.h"

namespace plat::dcl {
namespace {

using namespace format;

// Collects bits little-endian first and hands whole blocks to the writer.
class BitWriter {
 public:
  explicit BitWriter(const Writer& write) : write_(write), buf_(kBlock + 16) {}

  // At most 32 bits at a time. The whole bytes are stored without a test:
  // eight bytes are written, the buffer moves on by the whole ones.
  void put(std::uint32_t value, unsigned bits) {
    acc_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += bits;
    std::uint64_t word = acc_;
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(buf_.data() + used_, &word, 8);
    used_ += count_ >> 3;
    acc_ >>= count_ & ~7u;
    count_ &= 7;
    if (used_ >= kBlock) drain();
  }

  void putByte(std::uint8_t b) { put(b, 8); }

  // Pads the last byte with zero bits and writes everything out (put leaves
  // fewer than eight bits pending).
  void finish() {
    if (count_ > 0) buf_[used_++] = static_cast<char>(acc_);
    acc_ = 0;
    count_ = 0;
    drain();
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  void drain() {
    if (used_ > 0) write_(buf_.data(), used_);
    used_ = 0;
  }

  const Writer& write_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
  std::uint64_t acc_ = 0;
  unsigned count_ = 0;
};

// The code of every copy length, its extra bits appended: at most 15 bits.
struct LengthTable {
  std::array<Code, kEndMarker + 1> codes{};
  constexpr LengthTable() {
    for (unsigned len = kMinMatch; len <= kEndMarker; ++len) {
      // The bases are sorted from the third symbol on; the first two are 3 and 2.
      int sym = len == 2 ? 1 : len == 3 ? 0 : kLengthSymbols - 1;
      if (len > 3) {
        while (kLengthBase[sym] > len) --sym;
      }
      const Code c = kLengthCodes[sym];
      const unsigned extra = len - kLengthBase[sym];
      codes[len] = Code{static_cast<std::uint16_t>(c.bits | (extra << c.length)),
                        static_cast<std::uint8_t>(c.length + kLengthExtraBits[sym])};
    }
  }
};
constexpr LengthTable kLengths;

struct Match {
  unsigned length = 0;  // 0: none
  unsigned distance = 0;
};

class Compressor {
 public:
  Compressor(const Reader& read, BitWriter& out, unsigned dictSize, unsigned dictBits)
      : read_(read),
        out_(out),
        dictSize_(dictSize),
        dictBits_(dictBits),
        buf_(kBufferSize + kSlack),
        head3_(std::size_t{1} << kHash3Bits, 0),
        head4_(std::size_t{1} << kHash4Bits, 0),
        prev_(kChainSize, 0),
        head2_(std::size_t{1} << 16, 0) {}

  void run() {
    fill();
    unsigned literais = 0;  // literals written one after the other
    while (true) {
      if (!eof_ && end() - pos_ < kMaxMatch + 2) fill();
      if (pos_ >= end()) break;
      insertUpTo(pos_);
      // Data that has long stopped repeating itself (already compressed,
      // encrypted) is searched at every fourth byte until a copy turns up;
      // the bytes between go into the chains only, so that a later copy of
      // them is found at any distance, but not into the short-copy tables.
      if (!havePending_ && literais >= kLiteralRun && (pos_ & 3) != 0) {
        insertIntoChain(pos_);
        literal(pos_);
        ++pos_;
        ++literais;
        continue;
      }
      const unsigned chain = havePending_ && pending_.length >= kLazyFullBelow ? kLazyChain : kMaxChain;
      // The look one byte further only has to find something longer.
      const Match m = longestMatch(pos_, chain, havePending_ ? pending_.length : 0);
      if (havePending_) {
        if (m.length > pending_.length) {
          literal(pos_ - 1);
          literais = 0;
          takeOrKeep(m);
        } else {
          copy(pending_);
          skipInside(pos_ - 1, pending_.length);
          pos_ += pending_.length - 1;
          havePending_ = false;
        }
        continue;
      }
      if (m.length == 0) {
        literal(pos_);
        ++pos_;
        ++literais;
        continue;
      }
      literais = 0;
      takeOrKeep(m);
    }
    if (havePending_) copy(pending_);
    const Code endCode = kLengths.codes[kEndMarker];
    out_.put(1u | (std::uint32_t{endCode.bits} << 1), endCode.length + 1u);
  }

 private:
  static constexpr std::size_t kBufferSize = 128 * 1024;
  // Bytes past the buffer's end that match lengths may read eight at a time;
  // what they read there is cut off at the length available.
  static constexpr std::size_t kSlack = 16;
  // The tables hold 16-bit tags: half the cache lines for the chain walk and
  // for the insertion of every byte, whose cache misses are most of the time.
  static constexpr unsigned kHash4Bits = 15;
  static constexpr unsigned kHash3Bits = 15;
  static constexpr std::size_t kChainSize = kMaxDictionarySize;
  static constexpr unsigned kMaxChain = 20;
  // A match this long is taken without looking one byte further, whether it
  // was found there or by the look itself: most of what a longer match would
  // gain is lost to the literal before it.
  static constexpr unsigned kGoodEnough = 8;
  // A candidate this long ends the walk of the chain.
  static constexpr unsigned kNiceLength = 32;
  // While a match of kLazyFullBelow bytes or more is pending, the look one
  // byte further walks only this much of the chain: it only has to beat a
  // match already in hand.
  static constexpr unsigned kLazyChain = 4;
  static constexpr unsigned kLazyFullBelow = 4;
  // Copies this long have only their start and their last bytes inserted.
  static constexpr unsigned kLongCopy = 64;
  static constexpr unsigned kLongCopyTail = 16;
  static constexpr unsigned kLiteralRun = 64;

  static std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
  }

  static std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }

  // How many bytes from `start` on agree, compared eight at a time, up to max.
  static unsigned agreeing(const std::uint8_t* a, const std::uint8_t* b, unsigned start, unsigned max) {
    unsigned len = start;
    while (len < max) {
      if (const std::uint64_t diff = load64(a + len) ^ load64(b + len); diff != 0) {
        len += static_cast<unsigned>(__builtin_ctzll(diff)) >> 3;
        return len < max ? len : max;
      }
      len += 8;
    }
    return max;
  }

  // Positions are counted from the start of the input; buf_[0] holds the byte
  // at base_. Tables keep positions modulo 2^16 (an empty slot names
  // position 0): a stale or aliased entry can only name a wrong candidate,
  // which the byte comparison rejects (or a right one, which is as good a copy
  // as any); candidates are always bounded to the window and to the bytes
  // held in buf_.
  std::uint64_t end() const { return base_ + filled_; }
  const std::uint8_t* at(std::uint64_t pos) const { return buf_.data() + (pos - base_); }

  // Keeps the dictionary behind the earliest position still needed and reads
  // until the buffer is full or the input ends.
  void fill() {
    const std::uint64_t needFrom = std::min(pos_, inserted_);
    const std::uint64_t keepFrom = needFrom > base_ + dictSize_ ? needFrom - dictSize_ : base_;
    const std::size_t drop = static_cast<std::size_t>(keepFrom - base_);
    if (drop > 0) {
      std::memmove(buf_.data(), buf_.data() + drop, filled_ - drop);
      filled_ -= drop;
      base_ = keepFrom;
    }
    // The slack past kBufferSize stays unfilled: it is what the loads of
    // eight bytes at the end of the data read.
    while (!eof_ && filled_ < kBufferSize) {
      const std::size_t n = read_(reinterpret_cast<char*>(buf_.data() + filled_), kBufferSize - filled_);
      if (n == 0) {
        eof_ = true;
      } else {
        filled_ += std::min(n, kBufferSize - filled_);
      }
    }
  }

  // The three keys of a position, from its first four bytes in one load (the
  // bytes read past the end of the data are masked off where they matter).
  static std::uint32_t hash4(std::uint32_t v) { return (v * 2654435761u) >> (32 - kHash4Bits); }
  static std::uint32_t hash3(std::uint32_t v) { return ((v & 0xffffffu) * 2654435761u) >> (32 - kHash3Bits); }
  static std::uint32_t hash2(std::uint32_t v) { return v & 0xffffu; }
  static std::uint16_t tagOf(std::uint64_t pos) { return static_cast<std::uint16_t>(pos); }

  // The inside of a long copy is left out of the tables but for its last
  // bytes: later copies find the same bytes through its start and its end,
  // and a run of one byte is not inserted 518 times over.
  void skipInside(std::uint64_t start, unsigned length) {
    if (length < kLongCopy) return;
    insertUpTo(start + 1);
    inserted_ = std::max(inserted_, start + length - kLongCopyTail);
  }

  void insertUpTo(std::uint64_t pos) {
    std::uint64_t p = inserted_;
    if (p >= pos) return;
    const std::uint64_t last = end();
    // Every position with four bytes behind it goes into all three tables.
    const std::uint64_t whole = std::min(pos, last > 3 ? last - 3 : 0);
    for (; p < whole; ++p) {
      const std::uint32_t v = load32(at(p));
      const std::uint16_t tag = tagOf(p);
      std::uint16_t& h4 = head4_[hash4(v)];
      prev_[p % kChainSize] = h4;
      h4 = tag;
      head3_[hash3(v)] = tag;
      head2_[hash2(v)] = tag;
    }
    for (; p < pos; ++p) {
      const std::uint32_t v = load32(at(p));
      if (p + 2 < last) head3_[hash3(v)] = tagOf(p);
      if (p + 1 < last) head2_[hash2(v)] = tagOf(p);
    }
    inserted_ = pos;
  }

  void insertIntoChain(std::uint64_t p) {
    if (p + 3 < end()) {
      std::uint16_t& h4 = head4_[hash4(load32(at(p)))];
      prev_[p % kChainSize] = h4;
      h4 = tagOf(p);
    }
    inserted_ = p + 1;
  }

  // The distance from pos back to a tag's position (garbage for a stale tag:
  // the caller bounds it).
  static unsigned distanceTo(std::uint64_t pos, std::uint16_t tag) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(pos) - tag);
  }

  // A match at pos_ long enough is copied at once; a shorter one waits for
  // the look one byte further.
  void takeOrKeep(const Match& m) {
    if (m.length >= kGoodEnough) {
      copy(m);
      skipInside(pos_, m.length);
      pos_ += m.length;
      havePending_ = false;
    } else {
      pending_ = m;
      havePending_ = true;
      ++pos_;
    }
  }

  // The longest match at pos longer than `shorter` (none: length 0).
  Match longestMatch(std::uint64_t pos, unsigned chainLimit, unsigned shorter) const {
    const std::uint64_t avail = end() - pos;
    if (avail < kMinMatch) return Match{};
    const unsigned maxLen = static_cast<unsigned>(std::min<std::uint64_t>(avail, kMaxMatch));
    if (shorter >= maxLen) return Match{};
    Match best{shorter, 0};
    // The farthest candidate: inside the window and inside the buffer.
    const unsigned limit = static_cast<unsigned>(std::min<std::uint64_t>(dictSize_, pos - base_));
    const std::uint8_t* cur = at(pos);
    const std::uint32_t cur4 = load32(cur);

    if (maxLen >= 4) {
      // A tag names the next link's slot itself: the walk waits on one load
      // per candidate, not on the arithmetic of its distance too.
      std::uint16_t tag = head4_[hash4(cur4)];
      unsigned lastDist = 0;
      for (unsigned chain = 0; chain < chainLimit; ++chain) {
        const unsigned d = distanceTo(pos, tag);
        // Distances grow along a chain: one that does not is empty, outside
        // the window or a stale loop.
        if (d <= lastDist || d > limit) break;
        lastDist = d;
        const std::uint8_t* cand = cur - d;
        // One load rejects most candidates: the first three bytes while no
        // match is in hand, then the four bytes ending one past the best.
        const bool worth = best.length < 3 ? ((load32(cand) ^ cur4) & 0xffffffu) == 0
                                           : load32(cand + best.length - 3) == load32(cur + best.length - 3);
        if (worth) {
          const unsigned len = agreeing(cand, cur, 0, maxLen);
          if (len > best.length && len >= 3) {
            best = Match{len, d};
            if (len >= kNiceLength || len == maxLen) break;
          }
        }
        tag = prev_[tag % kChainSize];
      }
    }
    if (best.length < 3 && maxLen >= 3) {
      // No candidate of four bytes: the latest of three is as good as any.
      const unsigned d = distanceTo(pos, head3_[hash3(cur4)]);
      if (d != 0 && d <= limit) {
        const std::uint8_t* cand = cur - d;
        if (((load32(cand) ^ cur4) & 0xffffffu) == 0) best = Match{agreeing(cand, cur, 3, maxLen), d};
      }
    }
    if (best.length < 2) {
      const unsigned d = distanceTo(pos, head2_[hash2(cur4)]);
      if (d != 0 && d <= limit && d <= kMaxShortMatchDistance && cur[-static_cast<std::ptrdiff_t>(d)] == cur[0] &&
          cur[1 - static_cast<std::ptrdiff_t>(d)] == cur[1]) {
        best = Match{2, d};
      }
    }
    return best.distance != 0 ? best : Match{};
  }

  void literal(std::uint64_t pos) { out_.put(static_cast<std::uint32_t>(*at(pos)) << 1, 9); }

  // A copy is at most 1 + 15 + 14 bits: one put.
  void copy(const Match& m) {
    const Code len = kLengths.codes[m.length];
    const unsigned lowBits = m.length == 2 ? kShortMatchDistanceBits : dictBits_;
    const unsigned d = m.distance - 1;
    const Code dist = kDistanceCodes[d >> lowBits];
    const std::uint32_t distField = dist.bits | ((d & ((1u << lowBits) - 1)) << dist.length);
    out_.put(1u | (std::uint32_t{len.bits} << 1) | (distField << (1 + len.length)),
             1u + len.length + dist.length + lowBits);
  }

  const Reader& read_;
  BitWriter& out_;
  const unsigned dictSize_;
  const unsigned dictBits_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t base_ = 0;
  std::size_t filled_ = 0;
  bool eof_ = false;
  std::uint64_t pos_ = 0;
  std::uint64_t inserted_ = 0;
  Match pending_;  // the match found at pos_ - 1, kept while looking one ahead
  bool havePending_ = false;
  std::vector<std::uint16_t> head3_;
  std::vector<std::uint16_t> head4_;
  std::vector<std::uint16_t> prev_;
  std::vector<std::uint16_t> head2_;
};

}  // namespace

void implode(const Reader& read, const Writer& write, Dictionary dictionary) {
  unsigned bits = 0;
  switch (dictionary) {
    case Dictionary::size1024: bits = 4; break;
    case Dictionary::size2048: bits = 5; break;
    case Dictionary::size4096: bits = 6; break;
  }
  if (bits == 0) bits = kMaxDictionaryCode;  // not one of the three: the largest
  BitWriter out(write);
  out.putByte(kBinaryLiterals);
  out.putByte(static_cast<std::uint8_t>(bits));
  // The compressor's tables are large: keep them off the stack.
  auto compressor = std::make_unique<Compressor>(read, out, 1024u << (bits - 4), bits);
  compressor->run();
  out.finish();
}

std::string implode(std::string_view data, Dictionary dictionary) {
  std::string result;
  result.reserve(data.size() / 2 + 16);
  std::size_t pos = 0;
  implode(
      [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, data.size() - pos);
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        return n;
      },
      [&](const char* bytes, std::size_t size) { result.append(bytes, size); }, dictionary);
  return result;
}

}  // namespace plat::dcl
