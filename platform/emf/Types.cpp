/*
 * Rounds point sizes to negative pixel heights at 96 per inch and sums a measurer's advances into
 * a width.
 */
#include "platform/emf/Types.h"

#include <cmath>
#include <numeric>

namespace plat::emf {

// 10 points give 13.33, so −13; 7 give 9.33, so −9.
int32_t fontHeightForPoints(double points) { return -static_cast<int32_t>(std::lround(points * 96.0 / 72.0)); }

int32_t TextMeasure::textWidth(const Font& font, std::string_view text) const {
  const auto a = advances(font, text);
  return std::accumulate(a.begin(), a.end(), int32_t{0});
}

}  // namespace plat::emf
