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

// The sum of one channel over one row of block x, of two interleaved channels.
template <size_t kFactor>
unsigned channelSum(const uint8_t* row, size_t x, size_t channel) {
  unsigned sum = 0;
  for (size_t i = 0; i < kFactor; ++i) sum += row[2 * (kFactor * x + i) + channel];
  return sum;
}

template <size_t kFactor>
void twoChannelMeans(BlockRows<kFactor> rows, uint8_t* means, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    for (size_t channel = 0; channel < 2; ++channel) {
      unsigned sum = 0;
      for (const uint8_t* row : rows) sum += channelSum<kFactor>(row, x, channel);
      means[2 * x + channel] = sum / (kFactor * kFactor);
    }
  }
}

// Computes a row from pixel `first` on with shrink(rows, dst, count), which knows whole blocks
// only: a block that the source ends in reaches it as a mirrored copy.
template <size_t kChannels, size_t kFactor, typename Out, typename Shrink>
void shrinkRow(BlockRows<kFactor> rows, size_t srcWidth, Out* dst, size_t dstWidth, Shrink shrink,
               size_t first = 0) {
  const size_t whole = std::min(dstWidth, srcWidth / kFactor);
  BlockRows<kFactor> start = rows;
  for (const uint8_t*& row : start) row += first * kFactor * kChannels;
  shrink(start, dst + first * kChannels, whole - first);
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

void scaleDownBy2ToFloat(const uint8_t* row0, const uint8_t* row1, size_t srcWidth, float* dst,
                         size_t dstWidth) {
  const auto shrink = [](BlockRows<2> rows, float* means, size_t n) {
    for (size_t x = 0; x < n; ++x) {
      const int sum = rows[0][2 * x] + rows[0][2 * x + 1] + rows[1][2 * x] + rows[1][2 * x + 1];
      means[x] = static_cast<float>(sum) * 0.25f;
    }
  };
  shrinkRow<1>(BlockRows<2>{row0, row1}, srcWidth, dst, dstWidth, shrink);
}

void scaleDownBy4ToFloat(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                         const uint8_t* row3, size_t srcWidth, float* dst, size_t dstWidth) {
  const auto shrink = [](BlockRows<4> rows, float* means, size_t n) {
    forEachVector<float>(n, [&](auto d, size_t x) {
      const auto sums = hn::ConvertTo(d, blockSums(hn::RebindToSigned<decltype(d)>(), rows, x));
      hn::StoreU(sums * hn::Set(d, 0.0625f), d, means + x);
    });
  };
  shrinkRow<1>(BlockRows<4>{row0, row1, row2, row3}, srcWidth, dst, dstWidth, shrink);
}

void scaleDownTwoChannelsBy2(const uint8_t* row0, const uint8_t* row1, size_t srcWidth,
                             uint8_t* dst, size_t dstWidth) {
  const size_t grouped = (dstWidth - 1) / 8 * 8;
  for (size_t x = 0; x < grouped; ++x) {
    for (size_t channel = 0; channel < 2; ++channel) {
      const auto half = [&](const uint8_t* row) { return channelSum<2>(row, x, channel) / 2; };
      dst[2 * x + channel] = (half(row0) + half(row1)) / 2;
    }
  }
  shrinkRow<2>(BlockRows<2>{row0, row1}, srcWidth, dst, dstWidth, twoChannelMeans<2>, grouped);
}

void scaleDownTwoChannelsBy4(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                             const uint8_t* row3, size_t srcWidth, uint8_t* dst, size_t dstWidth) {
  shrinkRow<2>(BlockRows<4>{row0, row1, row2, row3}, srcWidth, dst, dstWidth, twoChannelMeans<4>);
}

}  // namespace mfnr
