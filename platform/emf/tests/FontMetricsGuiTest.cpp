#include <gtest/gtest.h>

#include "platform/emf/GdiFontMetrics.h"

using namespace plat::emf;

namespace {

// The report sizes of Courier New: 7, 10, 12 and 15 points.
TEST(GdiFontMetricsGui, CourierNewWidthsAtTheReportSizes) {
  const GdiFontMetrics m;
  const struct {
    double points;
    int32_t height;
    int32_t w;
  } cases[] = {{7, -9, 5}, {10, -13, 8}, {12, -16, 10}, {15, -20, 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(fontHeightForPoints(c.points), c.height);
    const Font f{"Courier New", c.height, 400, 0};
    EXPECT_EQ(m.textWidth(f, "W"), c.w) << c.points;
    // A fixed face: every character has the same whole advance.
    EXPECT_EQ(m.textWidth(f, "iiiii"), 5 * c.w) << c.points;
    EXPECT_EQ(m.textWidth(f, "Página"), 6 * c.w) << c.points;
  }
}

TEST(GdiFontMetricsGui, WholeAdvancesThatAddUp) {
  const GdiFontMetrics m;
  const Font arial{"arial", fontHeightForPoints(10), 400, 0};
  const auto a = m.advances(arial, "Wil ç");
  ASSERT_EQ(a.size(), 5u);
  int32_t sum = 0;
  for (int32_t v : a) {
    EXPECT_GT(v, 0);
    sum += v;
  }
  EXPECT_EQ(m.textWidth(arial, "Wil ç"), sum);
  // Arial is proportional: W is wider than i.
  EXPECT_GT(a[0], a[1]);
  // Characters outside the basic plane take their advance on the first unit.
  EXPECT_EQ(m.advances(arial, "\xF0\x9D\x90\x80").size(), 2u);
}

}  // namespace
