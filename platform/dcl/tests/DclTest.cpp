#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dcl/Dcl.h"
#include "platform/dcl/testing/Dynamite.h"
#include "platform/dcl/testing/SampleData.h"
#include "platform/dcl/testing/Storm.h"

namespace plat::dcl {
namespace {

using testing::dynamiteExplode;
using testing::randomBytes;
using testing::textSample;

std::string bytes(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s += static_cast<char>(v);
  return s;
}

// The stream a PKWARE-format compressor made for "AIAIAIAIAIAIA": two
// literals, one copy of 11 bytes at distance 2, the end marker.
const std::string kAiStream = bytes({0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f});

TEST(Explode, KnownStream) {
  std::string out;
  ASSERT_EQ(explode(kAiStream, out), Status::ok);
  EXPECT_EQ(out, "AIAIAIAIAIAIA");

  std::string theirs;
  ASSERT_TRUE(dynamiteExplode(kAiStream, theirs));
  EXPECT_EQ(theirs, "AIAIAIAIAIAIA");
}

// Whatever follows the end marker is not part of the stream.
TEST(Explode, EndMarkerEndsTheStream) {
  std::string out;
  ASSERT_EQ(explode(kAiStream + bytes({0xff, 0x00, 0x41}), out), Status::ok);
  EXPECT_EQ(out, "AIAIAIAIAIAIA");
}

TEST(Implode, KnownStreamIsWhatWeWrite) { EXPECT_EQ(implode("AIAIAIAIAIAIA", Dictionary::size1024), kAiStream); }

// Inputs that reach every corner of the match finder: nothing to match,
// runs longer than the longest copy, repeats exactly one dictionary back
// (the farthest copy) and one byte further (out of reach), and short
// periods repeated, whose copies overlap their own output.
enum class Kind { text, binary, random, zeros, periodDictionary, periodBeyond, shortPeriods, randomThenRepeats };

std::string makeInput(Kind kind, std::size_t size, unsigned dict) {
  switch (kind) {
    case Kind::text: return textSample(size, static_cast<std::uint32_t>(size));
    case Kind::binary: return testing::binarySample(size, static_cast<std::uint32_t>(size));
    case Kind::random: return randomBytes(size, static_cast<std::uint32_t>(size));
    case Kind::randomThenRepeats: {
      // Long stretches without a copy (searched sparsely), then text that
      // repeats, then the random stretch again, within reach.
      const std::string noise = randomBytes(3000, 9);
      std::string s;
      while (s.size() < size)
        s += noise + textSample(700, static_cast<std::uint32_t>(s.size())) + noise.substr(0, 1500);
      s.resize(size);
      return s;
    }
    case Kind::zeros: return std::string(size, '\0');
    case Kind::periodDictionary:
    case Kind::periodBeyond: {
      const std::size_t period = kind == Kind::periodDictionary ? dict : dict + 1;
      const std::string block = randomBytes(period, 7);
      std::string s;
      while (s.size() < size) s += block;
      s.resize(size);
      return s;
    }
    case Kind::shortPeriods: {
      std::string s;
      for (unsigned k = 0; s.size() < size; ++k) {
        const std::size_t period = 1 + k % 41;
        const std::string block = randomBytes(period, k);
        const std::size_t run = 2 + (k * 131) % 700;
        for (std::size_t i = 0; i < run; ++i) s += block[i % period];
      }
      s.resize(size);
      return s;
    }
  }
  return {};
}

struct RoundTripCase {
  Kind kind;
  std::size_t size;
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, Dictionary>> {};

TEST_P(RoundTrip, OursLibdynamiteAndStormLibGiveTheInputBack) {
  const auto [c, dictionary] = GetParam();
  const unsigned dict = static_cast<unsigned>(dictionary);
  const std::string input = makeInput(c.kind, c.size, dict);
  const std::string stream = implode(input, dictionary);

  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(stream[1]), dict == 1024 ? 4 : dict == 2048 ? 5 : 6);

  std::string ours;
  ASSERT_EQ(explode(stream, ours), Status::ok);
  EXPECT_TRUE(ours == input) << "our explode differs, size " << input.size();

  std::string theirs;
  ASSERT_TRUE(dynamiteExplode(stream, theirs));
  EXPECT_TRUE(theirs == input) << "libdynamite differs, size " << input.size();

  if (!input.empty()) {
    std::string storm;
    ASSERT_TRUE(testing::stormExplode(stream, input.size(), storm)) << "StormLib refused, size " << input.size();
    EXPECT_TRUE(storm == input) << "StormLib differs, size " << input.size();
  }
}

// Streams of the other codec are read back too, on every corpus the
// benchmark times (StormLib picks its dictionary from the input's size).
TEST(Explode, StormLibStreams) {
  const std::string inputs[] = {textSample(300000), testing::binarySample(300000), randomBytes(70000),
                                std::string(100000, '\0'), textSample(2000)};
  for (const auto& input : inputs) {
    const std::string stream = testing::stormImplode(input);
    ASSERT_FALSE(stream.empty());
    std::string ours;
    ASSERT_EQ(explode(stream, ours), Status::ok) << input.size();
    EXPECT_TRUE(ours == input) << input.size();
  }
}

const RoundTripCase kRoundTripCases[] = {
    {Kind::text, 0},
    {Kind::text, 1},
    {Kind::text, 2},
    {Kind::text, 3},
    {Kind::text, 1000},
    {Kind::text, 4095},
    {Kind::text, 4097},
    {Kind::text, 65536},
    {Kind::text, 131073},
    {Kind::text, 3 << 20},
    {Kind::random, 1},
    {Kind::random, 5000},
    {Kind::random, 300000},
    {Kind::zeros, 2},
    {Kind::zeros, 519},
    {Kind::zeros, 200000},
    {Kind::periodDictionary, 20000},
    {Kind::periodBeyond, 20000},
    {Kind::shortPeriods, 200000},
    {Kind::binary, 200000},
    {Kind::randomThenRepeats, 100000},
};

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kRoundTripCases),
                                            ::testing::Values(Dictionary::size1024, Dictionary::size2048,
                                                              Dictionary::size4096)));

// Copies of two bytes reach only 256 back; a pair repeated at 256 and at 257
// must come out right either way.
TEST(Implode, ShortCopiesAtTheirLimit) {
  for (std::size_t gap : {254u, 255u, 256u, 257u, 300u}) {
    std::string input = "QZ" + randomBytes(gap - 2, 3) + "QZ" + randomBytes(50, 4) + "QZ";
    const std::string stream = implode(input, Dictionary::size4096);
    std::string ours, theirs;
    ASSERT_EQ(explode(stream, ours), Status::ok);
    ASSERT_TRUE(dynamiteExplode(stream, theirs));
    EXPECT_EQ(ours, input) << gap;
    EXPECT_EQ(theirs, input) << gap;
  }
}

// A compressor that stopped finding copies would still round-trip.
TEST(Implode, Compresses) {
  const std::string text = textSample(1 << 20);
  EXPECT_LT(implode(text).size(), text.size() * 45 / 100);
  // A run costs about 3 bytes per longest copy (518 bytes).
  const std::string zeros(1 << 20, '\0');
  EXPECT_LT(implode(zeros).size(), zeros.size() / 150);
  // Random bytes cost 9 bits each as literals.
  const std::string noise = randomBytes(100000);
  EXPECT_LE(implode(noise).size(), noise.size() * 9 / 8 + 8);
}

// A copy compared eight bytes at a time up to the end of a full input buffer
// reads nothing past it (the sanitizers of the test build see such a read):
// the random prefix moves where the copies of the run fall against the
// buffer's refills.
TEST(Implode, ReadsNothingPastItsBuffer) {
  for (std::size_t prefix = 0; prefix < 64; ++prefix) {
    const std::string input = randomBytes(prefix, 5) + std::string(150000, '\0');
    std::string back;
    ASSERT_EQ(explode(implode(input, Dictionary::size4096), back), Status::ok) << prefix;
    EXPECT_TRUE(back == input) << prefix;
  }
}

// Bytes that stopped repeating are searched sparsely; a copy of them is still
// found at every distance, not only at those the sparse search lines up with.
TEST(Implode, FindsTheRepeatOfBytesThatDoNotRepeat) {
  const std::string noise = randomBytes(2000, 11);
  for (std::size_t gap = 0; gap < 4; ++gap) {
    // The repeat starts well inside the noise: its start was searched sparsely.
    const std::string input = noise + std::string(gap, 'x') + noise.substr(1000);
    // The repeat is two copies of at most 518 bytes, not 1000 literals.
    EXPECT_LT(implode(input, Dictionary::size4096).size(), noise.size() * 9 / 8 + 40) << gap;
  }
}

// Callbacks that give and take a few bytes at a time see the same stream as
// the buffer forms.
TEST(Implode, CallbacksInSmallPieces) {
  const std::string input = textSample(50000, 9);
  for (std::size_t piece : {1u, 7u, 4096u}) {
    std::size_t pos = 0;
    std::string stream;
    implode(
        [&](char* buf, std::size_t size) {
          const std::size_t n = std::min({size, piece, input.size() - pos});
          std::memcpy(buf, input.data() + pos, n);
          pos += n;
          return n;
        },
        [&](const char* data, std::size_t size) { stream.append(data, size); }, Dictionary::size2048);
    EXPECT_EQ(stream, implode(input, Dictionary::size2048)) << piece;

    pos = 0;
    std::string out;
    const Status st = explode(
        [&](char* buf, std::size_t size) {
          const std::size_t n = std::min({size, piece, stream.size() - pos});
          std::memcpy(buf, stream.data() + pos, n);
          pos += n;
          return n;
        },
        [&](const char* data, std::size_t size) { out.append(data, size); });
    EXPECT_EQ(st, Status::ok);
    EXPECT_EQ(out, input) << piece;
  }
}

TEST(Implode, WriterFailurePropagates) {
  const std::string input = textSample(300000);
  std::size_t pos = 0;
  EXPECT_THROW(implode(
                   [&](char* buf, std::size_t size) {
                     const std::size_t n = std::min(size, input.size() - pos);
                     std::memcpy(buf, input.data() + pos, n);
                     pos += n;
                     return n;
                   },
                   [](const char*, std::size_t) { throw std::runtime_error("disco cheio"); }, Dictionary::size4096),
               std::runtime_error);
}

TEST(Explode, RefusesBadStreams) {
  struct Case {
    const char* what;
    std::string stream;
    Status status;
  };
  const Case cases[] = {
      {"empty", "", Status::truncated},
      {"header only", bytes({0x00, 0x06}), Status::truncated},
      {"one byte", bytes({0x00}), Status::truncated},
      {"unknown mode", bytes({0x02, 0x06, 0xff}), Status::badHeader},
      {"dictionary code 3", bytes({0x00, 0x03, 0xff}), Status::badHeader},
      {"dictionary code 7", bytes({0x00, 0x07, 0xff}), Status::badHeader},
      {"coded literals", bytes({0x01, 0x06, 0xff}), Status::asciiLiterals},
      // A copy as the first token reaches before the start.
      {"copy before start", bytes({0x00, 0x04, 0x25, 0x8f, 0x80, 0x7f}), Status::badData},
      {"no end marker", kAiStream.substr(0, 6), Status::truncated},
      {"end marker cut", kAiStream.substr(0, 7), Status::truncated},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(explode(c.stream, out), c.status) << c.what;
  }
}

TEST(Explode, OutputLimit) {
  const std::string input = textSample(100000);
  const std::string stream = implode(input);
  std::string out;
  EXPECT_EQ(explode(stream, out, input.size()), Status::ok);
  EXPECT_EQ(out, input);
  out.clear();
  EXPECT_EQ(explode(stream, out, input.size() - 1), Status::outputLimit);
  EXPECT_LT(out.size(), input.size());
  out.clear();
  EXPECT_EQ(explode(kAiStream, out, 0), Status::outputLimit);
  EXPECT_TRUE(out.empty());
}

// Damaged and cut streams end in a status, never in a crash or an unbounded
// output (the sanitizers watch every access).
TEST(Explode, SurvivesDamage) {
  std::mt19937 rng(2024);
  std::vector<std::string> streams;
  for (Dictionary d : {Dictionary::size1024, Dictionary::size2048, Dictionary::size4096}) {
    streams.push_back(implode(textSample(6000, 5), d));
    streams.push_back(implode(randomBytes(2000, 6), d));
    streams.push_back(implode(std::string(3000, 'x'), d));
  }
  const std::uint64_t cap = 20000;
  int failures = 0;
  for (const auto& stream : streams) {
    for (std::size_t len = 0; len < stream.size(); ++len) {
      std::string out;
      EXPECT_NE(explode(std::string_view(stream).substr(0, len), out, cap), Status::ok);
    }
    for (int round = 0; round < 300; ++round) {
      std::string damaged = stream;
      const int hits = 1 + static_cast<int>(rng() % 4);
      for (int h = 0; h < hits; ++h) {
        const std::size_t at = 2 + rng() % (damaged.size() - 2);
        damaged[at] = static_cast<char>(damaged[at] ^ (1u << (rng() % 8)));
      }
      if (rng() % 3 == 0) damaged.resize(2 + rng() % (damaged.size() - 2));
      std::string out;
      if (explode(damaged, out, cap) != Status::ok) ++failures;
      EXPECT_LE(out.size(), cap);
    }
  }
  EXPECT_GT(failures, 0);
  // Pure noise after a valid header.
  for (int round = 0; round < 500; ++round) {
    std::string noise = bytes({0x00, 4u + static_cast<unsigned>(rng() % 3)}) +
                        randomBytes(1 + rng() % 2000, static_cast<std::uint32_t>(rng()));
    std::string out;
    explode(noise, out, cap);
    EXPECT_LE(out.size(), cap);
  }
}

}  // namespace
}  // namespace plat::dcl
