#include "mfnr/resample/scale_down.h"

#include <algorithm>
#include <array>

#include "mfnr/platform/indexing.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

template <size_t kFactor>
using BlockRows = std::array<const uint8_t*, kFactor>;

// The sums of adjacent bytes, in the 16-bit lanes that fill a vector of `d`.
template <typename D>
auto pairSums(D, const uint8_t* from) {
  const hn::Repartition<uint16_t, D> d16;
  const auto pairs = hn::BitCast(d16, hn::LoadU(hn::Repartition<uint8_t, D>(), from));
  return (pairs & hn::Set(d16, 0xff)) + hn::ShiftRight<8>(pairs);
}

// The sums of the 4 x 4 blocks from block x on, in 32-bit lanes.
template <typename D>
hn::Vec<D> blockSums(D d, const BlockRows<4>& rows, size_t x) {
  const auto pairs = [&](size_t i) { return pairSums(d, rows[i] + 4 * x); };
  const auto halves = hn::BitCast(d, (pairs(0) + pairs(1)) + (pairs(2) + pairs(3)));
  return (halves & hn::Set(d, 0xffff)) + hn::ShiftRight<16>(halves);
}

// Lets shrink(rows, dst, count) compute the whole blocks, then the last one from a mirrored copy.
template <size_t kChannels, size_t kFactor, typename Out, typename Shrink>
void shrinkRow(BlockRows<kFactor> rows, size_t srcWidth, Out* dst, size_t dstWidth, Shrink shrink) {
  const size_t whole = std::min(dstWidth, srcWidth / kFactor);
  shrink(rows, dst, whole);
  if (whole == dstWidth) return;

  uint8_t block[kFactor][kFactor * kChannels];
  for (size_t y = 0; y < kFactor; ++y) {
    for (size_t x = 0; x < kFactor; ++x) {
      const size_t column = reflect101(whole * kFactor + x, srcWidth);
      std::copy_n(rows[y] + column * kChannels, kChannels, block[y] + x * kChannels);
    }
    rows[y] = block[y];
  }
  shrink(rows, dst + whole * kChannels, 1);
}

}  // namespace

void bcvScaleDownBy2PerRow(const uint8_t* row0, const uint8_t* row1, size_t srcWidth, uint8_t* dst,
                           size_t dstWidth) {
  const auto shrink = [](BlockRows<2> rows, uint8_t* means, size_t n) {
    forEachVector<int16_t>(n, [&](auto d, size_t x) {
      const auto half = [&](size_t i) { return hn::ShiftRight<1>(pairSums(d, rows[i] + 2 * x)); };
      storeNarrowed(hn::BitCast(d, hn::AverageRound(half(0), half(1))), d, means + x);
    });
  };
  shrinkRow<1>(BlockRows<2>{row0, row1}, srcWidth, dst, dstWidth, shrink);
}

void bcvScaleDownBy4PerRow(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                           const uint8_t* row3, size_t srcWidth, uint8_t* dst, size_t dstWidth) {
  const auto shrink = [](BlockRows<4> rows, uint8_t* means, size_t n) {
    forEachVector<int32_t>(n, [&](auto d, size_t x) {
      storeNarrowed(hn::ShiftRight<4>(blockSums(d, rows, x)), d, means + x);
    });
  };
  shrinkRow<1>(BlockRows<4>{row0, row1, row2, row3}, srcWidth, dst, dstWidth, shrink);
}

}  // namespace mfnr
