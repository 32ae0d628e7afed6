// The decompressor. Every count and distance read from the stream is checked
// before it touches memory, so damaged input ends in a status, never in a read
// or write out of bounds.

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/dcl/Dcl.h"
#include "platform/dcl/Format.h"

namespace plat::dcl {
namespace {

using namespace format;

// Decoding tables indexed by the next bits of the stream (first bit lowest):
// the symbol and the length of the code that starts there.
template <std::size_t N, int MaxBits>
struct DecodeTable {
  std::array<std::uint8_t, 1u << MaxBits> symbol{};
  std::array<std::uint8_t, 1u << MaxBits> length{};
  constexpr explicit DecodeTable(const std::array<Code, N>& codes) {
    for (std::size_t s = 0; s < N; ++s) {
      const Code c = codes[s];
      for (unsigned hi = 0; hi < (1u << (MaxBits - c.length)); ++hi) {
        const unsigned idx = c.bits | (hi << c.length);
        symbol[idx] = static_cast<std::uint8_t>(s);
        length[idx] = c.length;
      }
    }
  }
};
constexpr DecodeTable<kLengthSymbols, kMaxLengthCodeBits> kLengthTable(kLengthCodes);
constexpr DecodeTable<kDistanceSymbols, kMaxDistanceCodeBits> kDistanceTable(kDistanceCodes);

struct Failure {
  Status status;
};

class Decompressor {
 public:
  Decompressor(const Reader& read, const Writer& write, std::uint64_t maxOutput)
      : read_(read),
        write_(write),
        maxOutput_(maxOutput),
        in_(kInputBlock),
        out_(kOutputBlock + kMaxDictionarySize + kEndMarker) {}

  void run() {
    const int mode = nextByte();
    const int dictCode = mode < 0 ? -1 : nextByte();
    if (mode < 0 || dictCode < 0) throw Failure{Status::truncated};
    if (dictCode < kMinDictionaryCode || dictCode > kMaxDictionaryCode ||
        (mode != kBinaryLiterals && mode != kAsciiLiterals)) {
      throw Failure{Status::badHeader};
    }
    if (mode == kAsciiLiterals) throw Failure{Status::asciiLiterals};
    const unsigned dictBits = static_cast<unsigned>(dictCode);

    while (true) {
      refill();
      // With a whole token's bits in hand (the usual case) no read below can
      // run short; only the stream's last bytes take the checked path.
      const bool whole = bitCount_ >= kMaxTokenBits;
      if (peek(1) == 0) {
        const unsigned byte = static_cast<unsigned>(bits_ >> 1) & 0xFF;
        get(9, whole);
        emitLiteral(static_cast<std::uint8_t>(byte));
        continue;
      }
      get(1, whole);
      const unsigned lenSym = decode(kLengthTable, kMaxLengthCodeBits, whole);
      const unsigned length = kLengthBase[lenSym] + get(kLengthExtraBits[lenSym], whole);
      if (length == kEndMarker) break;
      const unsigned distSym = decode(kDistanceTable, kMaxDistanceCodeBits, whole);
      const unsigned lowBits = length == 2 ? kShortMatchDistanceBits : dictBits;
      const unsigned distance = ((distSym << lowBits) | get(lowBits, whole)) + 1;
      emitCopy(length, distance);
    }
    flush();
  }

 private:
  static constexpr std::size_t kInputBlock = 16 * 1024;
  static constexpr std::size_t kOutputBlock = 64 * 1024;
  // The longest token: a copy flag, a length code and its extra bits, a
  // distance code and its low bits.
  static constexpr unsigned kMaxTokenBits = 1 + kMaxLengthCodeBits + 8 + kMaxDistanceCodeBits + kMaxDictionaryCode;

  // Input, byte-wise for the header and bit-wise after it.
  int nextByte() {
    if (inPos_ == inEnd_ && !readMore()) return -1;
    return in_[inPos_++];
  }

  bool readMore() {
    if (eof_) return false;
    inPos_ = 0;
    inEnd_ = std::min(read_(reinterpret_cast<char*>(in_.data()), in_.size()), in_.size());
    if (inEnd_ == 0) eof_ = true;
    return inEnd_ > 0;
  }

  // Tops the bit buffer up to at least 56 bits unless the input ends first:
  // eight bytes at a time while they are there, byte by byte at the end.
  void refill() {
    if (bitCount_ >= kMaxTokenBits) return;
    if (inEnd_ - inPos_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in_.data() + inPos_, 8);
      word = le64(word);
      bits_ |= word << bitCount_;
      inPos_ += (63 - bitCount_) >> 3;
      bitCount_ |= 56;
      return;
    }
    while (bitCount_ <= 56) {
      if (inPos_ == inEnd_) {
        if (bitCount_ >= kMaxTokenBits || !readMore()) return;
        continue;
      }
      bits_ |= static_cast<std::uint64_t>(in_[inPos_++]) << bitCount_;
      bitCount_ += 8;
    }
  }

  static std::uint64_t le64(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
    return v;
  }

  unsigned peek(unsigned n) const { return static_cast<unsigned>(bits_ & ((std::uint64_t{1} << n) - 1)); }

  void drop(unsigned n) {
    bits_ >>= n;
    bitCount_ -= n;
  }

  // `whole`: a whole token's bits were in hand, so these are there.
  unsigned get(unsigned n, bool whole) {
    if (!whole && n > bitCount_) throw Failure{Status::truncated};
    const unsigned v = peek(n);
    drop(n);
    return v;
  }

  // Bits past the end of the input read as zeros in the lookup; the code's own
  // length is then checked against what is really there.
  template <typename Table>
  unsigned decode(const Table& table, int maxBits, bool whole) {
    const unsigned idx = static_cast<unsigned>(bits_ & ((1u << maxBits) - 1));
    get(table.length[idx], whole);
    return table.symbol[idx];
  }

  void reserve(unsigned length) {
    if (length > maxOutput_ - produced_) throw Failure{Status::outputLimit};
    if (used_ + length > out_.size()) flush();
  }

  void emitLiteral(std::uint8_t byte) {
    if (produced_ == maxOutput_) throw Failure{Status::outputLimit};
    if (used_ == out_.size()) flush();
    out_[used_++] = byte;
    ++produced_;
  }

  void emitCopy(unsigned length, unsigned distance) {
    if (distance > produced_) throw Failure{Status::badData};
    reserve(length);
    std::uint8_t* dst = out_.data() + used_;
    const std::uint8_t* src = dst - distance;
    if (distance >= length) {
      std::memcpy(dst, src, length);
    } else if (distance == 1) {
      std::memset(dst, *src, length);
    } else {
      // An overlapping copy repeats the last `distance` bytes. Once one
      // period is out, what has been written so far is a whole number of
      // periods, so it can be copied after itself without overlap: the
      // copied span doubles at each step.
      std::memcpy(dst, src, distance);
      std::size_t done = distance;
      while (done < length) {
        const std::size_t n = std::min<std::size_t>(done, length - done);
        std::memcpy(dst + done, dst, n);
        done += n;
      }
    }
    used_ += length;
    produced_ += length;
  }

  // Hands the finished bytes to the writer and keeps the last dictionary's
  // worth in front for later copies.
  void flush() {
    if (used_ > written_) write_(reinterpret_cast<const char*>(out_.data() + written_), used_ - written_);
    const std::size_t keep = std::min<std::size_t>(used_, kMaxDictionarySize);
    std::memmove(out_.data(), out_.data() + used_ - keep, keep);
    used_ = keep;
    written_ = keep;
  }

  const Reader& read_;
  const Writer& write_;
  const std::uint64_t maxOutput_;
  std::vector<std::uint8_t> in_;
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  bool eof_ = false;
  std::uint64_t bits_ = 0;
  unsigned bitCount_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t used_ = 0;     // bytes in out_
  std::size_t written_ = 0;  // of which already handed to the writer
  std::uint64_t produced_ = 0;
};

}  // namespace

Status explode(const Reader& read, const Writer& write, std::uint64_t maxOutput) {
  Decompressor d(read, write, maxOutput);
  try {
    d.run();
  } catch (const Failure& f) {
    return f.status;
  }
  return Status::ok;
}

Status explode(std::string_view data, std::string& out, std::uint64_t maxOutput) {
  std::size_t pos = 0;
  return explode(
      [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, data.size() - pos);
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        return n;
      },
      [&](const char* bytes, std::size_t size) { out.append(bytes, size); }, maxOutput);
}

const char* describe(Status status) {
  switch (status) {
    case Status::ok: return "ok";
    case Status::badHeader: return "not an imploded stream";
    case Status::asciiLiterals: return "imploded stream with coded literals (not supported)";
    case Status::badData: return "damaged imploded stream";
    case Status::truncated: return "imploded stream cut short";
    case Status::outputLimit: return "imploded stream larger than allowed";
  }
  return "unknown";
}

}  // namespace plat::dcl
