#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mfnr/platform/simd.h"

namespace mfnr {

// Frames after these take no part in the blend.
inline constexpr size_t kMaxBlendedFrames = 10;

inline constexpr int kMaxFrameWeight = 3;
inline constexpr int kMaskBitsPerWeight = 6;

// A frame's weight in the blend, from its motion mask: 3 where static, down to 0 where moving.
template <typename V>
HWY_INLINE V frameWeight(V mask) {
  return hn::Set(hn::DFromV<V>(), kMaxFrameWeight) - hn::ShiftRight<kMaskBitsPerWeight>(mask);
}

// 1 / weight sum in Q15, rounded. The anchor has full weight, so a sum is at least 3.
inline constexpr auto kWeightSumReciprocals = [] {
  std::array<int16_t, kMaxBlendedFrames * kMaxFrameWeight + 1> reciprocals{0, INT16_MAX};
  for (size_t sum = 2; sum < reciprocals.size(); ++sum) reciprocals[sum] = (32768 + sum / 2) / sum;
  return reciprocals;
}();

}  // namespace mfnr
