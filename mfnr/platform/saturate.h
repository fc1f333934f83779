#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace mfnr {

// Truncates towards zero as arm64 does: a value beyond the range gives the range's end, NaN gives
// 0. A plain cast of such a value is undefined, so whatever stems from a caller or a fit goes here.
template <std::integral Int, std::floating_point Float>
constexpr Int truncateSaturated(Float value) {
  using Limits = std::numeric_limits<Int>;
  if (value >= static_cast<Float>(Limits::max())) return Limits::max();
  if (value > static_cast<Float>(Limits::min())) return static_cast<Int>(value);
  return std::isnan(value) ? 0 : Limits::min();
}

// Rounds to the nearest integer, halves to the even one, and saturates likewise.
template <std::integral Int, std::floating_point Float>
Int roundToEvenSaturated(Float value) {
  return truncateSaturated<Int>(std::rint(value));
}

}  // namespace mfnr
