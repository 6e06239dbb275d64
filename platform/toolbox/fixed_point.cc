/*
 * Divides and converts 16.16 numbers by computing in a wider type, rounding there and clamping on
 * the way back to Fixed. Division clamps through Saturate, while X2Fix clamps as a double, before
 * any integer conversion.
 */
#include "platform/toolbox/fixed_point.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace toolbox {
namespace {

Fixed Saturate(int64_t value) {
  if (value > std::numeric_limits<Fixed>::max()) {
    return std::numeric_limits<Fixed>::max();
  }
  if (value < std::numeric_limits<Fixed>::min()) {
    return std::numeric_limits<Fixed>::min();
  }
  return static_cast<Fixed>(value);
}

}  // namespace

Fixed FixDiv(Fixed a, Fixed b) {
  if (b == 0) {
    return a < 0 ? std::numeric_limits<Fixed>::min()
                 : std::numeric_limits<Fixed>::max();
  }
  // Scaling first keeps the fraction: for 2 / 3, 131072 plus half of 3 (1) is 131073, and a third
  // of that is 43691.
  int64_t numerator = static_cast<int64_t>(a) * kFixedOne;
  // Widened before negation, since the smallest Fixed has no positive counterpart.
  int64_t half = (b < 0 ? -static_cast<int64_t>(b) : b) / 2;
  // Round half away from zero: widen the numerator away from zero by |b|/2.
  numerator += (numerator < 0) ? -half : half;
  return Saturate(numerator / b);
}

double Fix2X(Fixed value) {
  return static_cast<double>(value) / kFixedOne;
}

Fixed X2Fix(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  double scaled = std::round(value * kFixedOne);
  // Tested before the cast, because converting an out-of-range double is undefined. Infinities end
  // here too.
  if (scaled >= static_cast<double>(std::numeric_limits<Fixed>::max())) {
    return std::numeric_limits<Fixed>::max();
  }
  if (scaled <= static_cast<double>(std::numeric_limits<Fixed>::min())) {
    return std::numeric_limits<Fixed>::min();
  }
  return static_cast<Fixed>(scaled);
}

}  // namespace toolbox
