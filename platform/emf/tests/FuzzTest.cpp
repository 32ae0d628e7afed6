// Damaged pictures, made by mutating a good page the way a fuzzer would
// (flipped bytes, overwritten numbers, cut and repeated pieces), are fed to
// the reader a bounded number of times. Under the sanitizers of the test
// build any read outside the data ends the run; the reader itself must
// either accept the bytes or refuse them with plat::Exception.
#include <QImage>
#include <QPainter>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/tests/FuzzTarget.h"
#include "platform/emf/tests/SamplePage.h"

namespace {

std::vector<uint8_t> mutate(std::vector<uint8_t> b, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int steps = 1 + static_cast<int>(pick(4));
  for (int s = 0; s < steps && !b.empty(); ++s) {
    switch (pick(6)) {
      case 0: b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8)); break;
      case 1: {
        // An interesting number over a 4-byte field (sizes and offsets).
        static const uint32_t values[] = {0, 1, 4, 6, 8, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, 100000};
        const std::size_t at = pick(b.size() / 4) * 4;
        if (at + 4 <= b.size()) plat::writeLE<uint32_t>(b.data() + at, values[pick(std::size(values))]);
        break;
      }
      case 2: b.resize(pick(b.size())); break;
      case 3: {
        const std::size_t from = pick(b.size()), n = pick(64);
        if (from + n <= b.size()) b.insert(b.begin() + pick(b.size()), b.begin() + from, b.begin() + from + n);
        break;
      }
      case 4: b[pick(b.size())] = static_cast<uint8_t>(pick(256)); break;
      default: {
        // A coherent nBytes, so the records themselves are what is damaged.
        if (b.size() >= 52) plat::writeLE<uint32_t>(b.data() + 48, static_cast<uint32_t>(b.size()));
        break;
      }
    }
  }
  return b;
}

TEST(PictureFuzz, DamagedPicturesAreRefusedNeverMisread) {
  plat::emf::GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  std::mt19937 rng(20261217);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 8000; ++i) {
    const auto bad = mutate(page, rng);
    if (emf_test::fuzzOne(bad)) {
      ++accepted;
    } else {
      ++refused;
    }
  }
  // Both paths were taken many times.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace

namespace {

// What the reader accepts, the player must draw or skip without a fault.
TEST(PlayerFuzzGui, AcceptedDamagedPicturesPlayWithoutFault) {
  plat::emf::GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  std::mt19937 rng(1712);
  QImage image(80, 106, QImage::Format_RGB32);
  int played = 0;
  for (int i = 0; i < 3000; ++i) {
    const auto bad = mutate(page, rng);
    std::optional<plat::emf::Picture> picture;
    try {
      picture = plat::emf::Picture::read(bad);
    } catch (const plat::Exception&) {
      continue;
    }
    QPainter painter(&image);
    plat::emf::play(*picture, painter, QRectF(0, 0, 80, 106));
    ++played;
  }
  EXPECT_GT(played, 100);
}

}  // namespace
