/*
 * Turns rows of interleaved bytes into box means by differencing running sums. addPrefixSums
 * accumulates each source row into a buffer the caller keeps, bcvBoxFilterMxNCombXPerRow takes
 * horizontal differences of it, and boxMeanRow takes vertical differences of those rows and scales
 * them with the factor from makeBoxScale. Nothing is remembered here between calls, so the caller
 * clears the buffer before the first row.
 */
#include "mfnr/resample/window_sums.h"

#include <algorithm>
#include <array>
#include <bit>

#include "mfnr/platform/saturate.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// Adds to each lane all lanes before it, within 128 bits.
template <size_t kDistance = 1, typename D>
hn::Vec<D> prefixSums(D d, hn::Vec<D> v) {
  static_assert(hn::MaxLanes(D()) * sizeof(hn::TFromD<D>) <= 16);
  // The distance doubles per step: lanes 1 2 3 4 become 1 3 5 7 at distance 1, then 1 3 6 10 at
  // distance 2.
  if constexpr (kDistance < hn::MaxLanes(D())) {
    return prefixSums<2 * kDistance>(d, v + hn::ShiftLeftLanes<kDistance>(d, v));
  }
  return v;
}

}  // namespace

template <size_t K>
void addPrefixSums(const uint8_t* src, size_t n, uint32_t* sums) {
  std::array<uint32_t, K> prefix{};
  for (size_t x = 0; x < n; ++x) {
    for (size_t c = 0; c < K; ++c) {
      prefix[c] += src[K * x + c];
      sums[K * x + c] += prefix[c];
    }
  }
}

template <>
void addPrefixSums<1>(const uint8_t* src, size_t n, uint32_t* sums) {
  uint32_t before = 0;
  forEachVector<uint32_t>(n, [&](auto d, size_t x) {
    constexpr hn::Rebind<uint16_t, decltype(d)> d16;
    const auto within = prefixSums(d16, loadWidened(d16, src + x));
    hn::StoreU(hn::LoadU(d, sums + x) + hn::Set(d, before) + hn::PromoteTo(d, within), d, sums + x);
    // The last lane holds the vector's whole sum, at most 8 * 255 = 2040 and so within 16 bits.
    // Carrying it on requires the vectors to come in ascending x.
    before += hn::ExtractLane(within, hn::MaxLanes(d16) - 1);
  });
}

template <size_t K>
void bcvBoxFilterMxNCombXPerRow(const uint32_t* prefix, size_t n, size_t radius, uint32_t* sums) {
  const auto fill = [sums](size_t begin, size_t end, const auto& sumAt) {
    for (size_t x = begin; x < end; ++x) {
      for (size_t c = 0; c < K; ++c) sums[K * x + c] = sumAt(x, c);
    }
  };
  const auto p = [prefix](size_t x, size_t c) { return prefix[K * x + c]; };

  // Pixels left of the image mirror to 1 up to radius - x, hence the subtracted p(0). For radius 2
  // and x = 0 the window is 2 1 0 1 2, or p(2) + p(2) - p(0).
  fill(0, radius + 1,
       [&](size_t x, size_t c) { return p(x + radius, c) + p(radius - x, c) - p(0, c); });
  fill(radius + 1, n - radius,
       [&](size_t x, size_t c) { return p(x + radius, c) - p(x - radius - 1, c); });
  // For n = 7, radius 2 and x = 6 the window is 4 5 6 5 4: p(6) - p(3) plus p(5) - p(3).
  fill(n - radius, n, [&](size_t x, size_t c) {
    return p(n - 1, c) - p(x - radius - 1, c) + p(n - 2, c) - p(2 * n - 3 - x - radius, c);
  });
}

template void addPrefixSums<2>(const uint8_t*, size_t, uint32_t*);
template void addPrefixSums<3>(const uint8_t*, size_t, uint32_t*);
template void bcvBoxFilterMxNCombXPerRow<1>(const uint32_t*, size_t, size_t, uint32_t*);
template void bcvBoxFilterMxNCombXPerRow<2>(const uint32_t*, size_t, size_t, uint32_t*);
template void bcvBoxFilterMxNCombXPerRow<3>(const uint32_t*, size_t, size_t, uint32_t*);

// For an area of 225 the shift is 8 - 7 = 1 and the multiplier 291. A flat 255 sums to 57375,
// shifts to 28687 and scales back to 255. The area must not be 0.
BoxScale makeBoxScale(uint32_t area) {
  const int shift = std::max(static_cast<int>(std::bit_width(area)) - 7, 0);
  const float factor = static_cast<float>(1 << shift) / static_cast<float>(area);
  // An area of 1 saturates to 32767, which still rounds every byte to itself.
  return {shift, truncateSaturated<int16_t>(factor * 32768.0f + 0.5f)};
}

void boxMeanRow(VerticalWindow window, size_t n, BoxScale scale, uint8_t* dst) {
  forEachVector<uint32_t>(n, [&](auto d, size_t x) {
    const auto term = [&](const uint32_t* row) {
      return row ? hn::LoadU(d, row + x) : hn::Zero(d);
    };
    const auto sum = term(window.last) - term(window.beforeFirst) + term(window.mirroredLast) -
                     term(window.mirroredBeforeFirst);
    // A window larger than its nominal area can exceed 15 bits. The multiplier is at least 256, so
    // what saturates here would saturate in the result.
    const hn::Rebind<int16_t, decltype(d)> d16;
    const auto shifted =
        hn::BitCast(hn::RebindToSigned<decltype(d)>(), hn::ShiftRightSame(sum, scale.shift));
    const auto mean =
        hn::MulFixedPoint15(hn::DemoteTo(d16, shifted), hn::Set(d16, scale.multiplier));
    storeNarrowed(mean, d16, dst + x);
  });
}

}  // namespace mfnr
