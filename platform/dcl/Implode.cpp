// The compressor: greedy LZ77 with one step of lazy evaluation over hash
// chains, written as the fixed prefix codes of Format.h.

#include <algorithm>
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

  void put(std::uint32_t value, unsigned bits) {
    acc_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      for (int i = 0; i < 4; ++i) buf_[used_++] = static_cast<char>(acc_ >> (8 * i));
      acc_ >>= 32;
      count_ -= 32;
      if (used_ >= kBlock) drain();
    }
  }

  void putByte(std::uint8_t b) { put(b, 8); }

  // Pads the last byte with zero bits and writes everything out.
  void finish() {
    while (count_ > 0) {
      buf_[used_++] = static_cast<char>(acc_);
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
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
        head3_(std::size_t{1} << kHashBits, 0),
        head4_(std::size_t{1} << kHashBits, 0),
        prev_(kChainSize, 0),
        head2_(std::size_t{1} << 16, 0) {}

  void run() {
    fill();
    Match pending;  // the match found at pos_ - 1, kept while looking one ahead
    bool havePending = false;
    unsigned literais = 0;  // literals written one after the other
    while (true) {
      if (!eof_ && end() - pos_ < kMaxMatch + 2) fill();
      if (pos_ >= end()) break;
      insertUpTo(pos_);
      // Data that has long stopped repeating itself (already compressed,
      // encrypted) is searched at every fourth byte until a copy turns up.
      if (!havePending && literais >= kLiteralRun && (pos_ & 3) != 0) {
        literal(pos_);
        ++pos_;
        ++literais;
        continue;
      }
      const unsigned chain = havePending && pending.length >= kLazyFullBelow ? kMaxChain >> kLazyChainShift : kMaxChain;
      const Match m = longestMatch(pos_, chain);
      if (havePending) {
        if (m.length > pending.length) {
          literal(pos_ - 1);
          literais = 0;
          pending = m;
          ++pos_;
        } else {
          copy(pending);
          skipInside(pos_ - 1, pending.length);
          pos_ += pending.length - 1;
          havePending = false;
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
      if (m.length >= kGoodEnough) {
        copy(m);
        skipInside(pos_, m.length);
        pos_ += m.length;
      } else {
        pending = m;
        havePending = true;
        ++pos_;
      }
    }
    if (havePending) copy(pending);
    const Code endCode = kLengths.codes[kEndMarker];
    out_.put(1, 1);
    out_.put(endCode.bits, endCode.length);
  }

 private:
  static constexpr std::size_t kBufferSize = 128 * 1024;
  // Bytes past the buffer's end that match lengths may read eight at a time;
  // what they read there is cut off at the length available.
  static constexpr std::size_t kSlack = 16;
  static constexpr unsigned kHashBits = 15;
  static constexpr std::size_t kChainSize = 2 * kMaxDictionarySize;
  static constexpr unsigned kMaxChain = 16;
  // A match this long is taken without looking one byte further.
  static constexpr unsigned kGoodEnough = 64;
  // A candidate this long ends the walk of the chain.
  static constexpr unsigned kNiceLength = 32;
  // While a match is pending, the look one byte further walks this fraction
  // of the chain: it only has to beat a match already in hand.
  static constexpr unsigned kLazyChainShift = 2;
  static constexpr unsigned kLazyFullBelow = 4;
  // Copies this long have only their start and their last bytes inserted.
  static constexpr unsigned kLongCopy = 64;
  static constexpr unsigned kLongCopyTail = 16;
  static constexpr unsigned kLiteralRun = 64;

  // How many bytes from `start` on agree, compared eight at a time, up to max.
  static unsigned agreeing(const std::uint8_t* a, const std::uint8_t* b, unsigned start, unsigned max) {
    unsigned len = start;
    while (len < max) {
      std::uint64_t x, y;
      std::memcpy(&x, a + len, 8);
      std::memcpy(&y, b + len, 8);
      if (const std::uint64_t diff = x ^ y; diff != 0) {
        len += static_cast<unsigned>(__builtin_ctzll(diff)) >> 3;
        return len < max ? len : max;
      }
      len += 8;
    }
    return max;
  }

  // Positions are counted from the start of the input; buf_[0] holds the byte
  // at base_. Hash tables keep position + 1 modulo 2^32 (0: empty), so a stale
  // entry can only name a wrong candidate, which the byte comparison rejects;
  // candidates are always bounded to the bytes held in buf_.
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
    while (!eof_ && filled_ < buf_.size()) {
      const std::size_t n = read_(reinterpret_cast<char*>(buf_.data() + filled_), buf_.size() - filled_);
      if (n == 0) {
        eof_ = true;
      } else {
        filled_ += std::min(n, buf_.size() - filled_);
      }
    }
  }

  static std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  static std::uint32_t hash4(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  static std::uint32_t hash2(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

  // The inside of a long copy is left out of the tables but for its last
  // bytes: later copies find the same bytes through its start and its end,
  // and a run of one byte is not inserted 518 times over.
  void skipInside(std::uint64_t start, unsigned length) {
    if (length < kLongCopy) return;
    insertUpTo(start + 1);
    inserted_ = std::max(inserted_, start + length - kLongCopyTail);
  }

  void insertUpTo(std::uint64_t pos) {
    const std::uint64_t last = end();
    for (; inserted_ < pos; ++inserted_) {
      const std::uint64_t p = inserted_;
      const std::uint32_t tag = static_cast<std::uint32_t>(p + 1);
      if (p + 3 < last) {
        const std::uint32_t h = hash4(at(p));
        prev_[p % kChainSize] = head4_[h];
        head4_[h] = tag;
      }
      if (p + 2 < last) head3_[hash3(at(p))] = tag;
      if (p + 1 < last) head2_[hash2(at(p))] = tag;
    }
  }

  // The distance from pos to a stored tag, or 0 when it is outside the window.
  unsigned distanceTo(std::uint64_t pos, std::uint32_t tag, unsigned limit) const {
    const std::uint32_t d = static_cast<std::uint32_t>(pos + 1) - tag;
    if (d == 0 || d > limit || d > pos - base_) return 0;
    return d;
  }

  Match longestMatch(std::uint64_t pos, unsigned chainLimit = kMaxChain) const {
    Match best;
    const std::uint64_t avail = end() - pos;
    if (avail < kMinMatch) return best;
    const unsigned maxLen = static_cast<unsigned>(std::min<std::uint64_t>(avail, kMaxMatch));
    const std::uint8_t* cur = at(pos);

    if (maxLen >= 4) {
      std::uint32_t tag = head4_[hash4(cur)];
      unsigned lastDist = 0;
      for (unsigned chain = 0; chain < chainLimit; ++chain) {
        const unsigned d = distanceTo(pos, tag, dictSize_);
        if (d <= lastDist) break;  // empty, outside the window, or a stale loop
        lastDist = d;
        const std::uint8_t* cand = cur - d;
        if (cand[best.length] == cur[best.length] && cand[0] == cur[0] && cand[1] == cur[1]) {
          const unsigned len = agreeing(cand, cur, 2, maxLen);
          if (len > best.length && len >= 3) {
            best = Match{len, d};
            if (len >= kNiceLength || len == maxLen) break;
          }
        }
        tag = prev_[(pos - d) % kChainSize];
      }
    }
    if (best.length == 0 && maxLen >= 3) {
      // No candidate of four bytes: the latest of three is as good as any.
      const unsigned d = distanceTo(pos, head3_[hash3(cur)], dictSize_);
      if (d != 0) {
        const std::uint8_t* cand = cur - d;
        if (cand[0] == cur[0] && cand[1] == cur[1] && cand[2] == cur[2])
          best = Match{agreeing(cand, cur, 3, maxLen), d};
      }
    }
    if (best.length == 0) {
      const unsigned d = distanceTo(pos, head2_[hash2(cur)], kMaxShortMatchDistance);
      if (d != 0 && cur[-static_cast<std::ptrdiff_t>(d)] == cur[0] &&
          cur[1 - static_cast<std::ptrdiff_t>(d)] == cur[1]) {
        best = Match{2, d};
      }
    }
    return best;
  }

  void literal(std::uint64_t pos) { out_.put(static_cast<std::uint32_t>(*at(pos)) << 1, 9); }

  void copy(const Match& m) {
    const Code len = kLengths.codes[m.length];
    out_.put(1, 1);
    out_.put(len.bits, len.length);
    const unsigned lowBits = m.length == 2 ? kShortMatchDistanceBits : dictBits_;
    const unsigned d = m.distance - 1;
    const Code dist = kDistanceCodes[d >> lowBits];
    out_.put(dist.bits | ((d & ((1u << lowBits) - 1)) << dist.length), dist.length + lowBits);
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
  std::vector<std::uint32_t> head3_;
  std::vector<std::uint32_t> head4_;
  std::vector<std::uint32_t> prev_;
  std::vector<std::uint32_t> head2_;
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
