/*
 * Shrinks 2 or 4 source rows into one row of block means. The public kernels supply the arithmetic
 * for whole blocks, and shrinkRow() runs it along the row, then once more on a mirrored block if
 * the destination has a pixel left. The vector code adds neighbouring lanes into wider ones, so
 * that sums fit, and divides before it narrows to bytes.
 */
#include "mfnr/resample/scale_down.h"

#include <algorithm>
#include <array>

#include "mfnr/platform/indexing.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

template <size_t kFactor>
using BlockRows = std::array<const uint8_t*, kFactor>;

// As many bytes as fill a vector of `d`.
template <typename D>
auto loadBytes(D, const uint8_t* from) {
  return hn::LoadU(hn::Repartition<uint8_t, D>(), from);
}

// The sums of adjacent unsigned lanes, in lanes twice as wide.
template <typename V>
auto pairSums(V v) {
  constexpr int kBits = 8 * sizeof(hn::TFromV<V>);
  const hn::RepartitionToWide<hn::DFromV<V>> wide;
  // The bytes 200 and 100 read as one little-endian lane of 25800: the mask gives 200, the shift
  // 100, and their sum of 300 needs the wider lane.
  const auto pairs = hn::BitCast(wide, v);
  return (pairs & hn::Set(wide, (1 << kBits) - 1)) + hn::ShiftRight<kBits>(pairs);
}

// The sums of 4 x 4 blocks in the 32-bit lanes of `d`, from the bytes of each of their rows.
template <typename D, typename V>
hn::Vec<D> blockSums(D d, V row0, V row1, V row2, V row3) {
  // Four rows of pairs reach at most 4 * 510 = 2040, so they are added in 16 bits and only their
  // total is widened. A whole block reaches 4080.
  return hn::BitCast(
      d, pairSums((pairSums(row0) + pairSums(row1)) + (pairSums(row2) + pairSums(row3))));
}

// Those of one channel, from block x on.
template <typename D>
hn::Vec<D> blockSums(D d, const BlockRows<4>& rows, size_t x) {
  const auto row = [&](size_t i) { return loadBytes(d, rows[i] + 4 * x); };
  return blockSums(d, row(0), row(1), row(2), row(3));
}

// The sum of one channel over one row of the 2 x 2 block x, of two interleaved channels.
unsigned channelSum(const uint8_t* row, size_t x, size_t channel) {
  return row[4 * x + channel] + row[4 * x + 2 + channel];
}

void twoChannelMeansBy2(BlockRows<2> rows, uint8_t* means, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    for (size_t channel = 0; channel < 2; ++channel) {
      // Truncates just once, over the whole block: row sums of 3 and 5 give 8 / 4 = 2.
      const unsigned sum = channelSum(rows[0], x, channel) + channelSum(rows[1], x, channel);
      means[2 * x + channel] = sum / 4;
    }
  }
}

void twoChannelMeansBy4(BlockRows<4> rows, uint8_t* means, size_t n) {
  forEachVector<int32_t>(n, [&](auto d, size_t x) {
    const hn::Repartition<uint8_t, decltype(d)> bytes;
    hn::Vec<decltype(bytes)> v[4], u[4];
    // Reads 8 bytes per lane, 4 pixels of two channels, and splits the channels so that
    // blockSums() can treat each as a plain row.
    for (size_t i = 0; i < 4; ++i) hn::LoadInterleaved2(bytes, rows[i] + 8 * x, v[i], u[i]);
    const auto meanV = hn::ShiftRight<4>(blockSums(d, v[0], v[1], v[2], v[3]));
    const auto meanU = hn::ShiftRight<4>(blockSums(d, u[0], u[1], u[2], u[3]));

    const hn::Rebind<uint16_t, decltype(d)> pixels;
    const hn::Repartition<uint8_t, decltype(pixels)> pixelBytes;
    // Both means are at most 255, so a pair is at most 65535 and passes the saturating conversion
    // unchanged. The low byte is stored first, which restores the channel order.
    const auto pairs = hn::DemoteTo(pixels, meanV | hn::ShiftLeft<8>(meanU));
    hn::StoreU(hn::BitCast(pixelBytes, pairs), pixelBytes, means + 2 * x);
  });
}

// Computes a row from pixel `first` on with shrink(rows, dst, count), which knows whole blocks
// only: a block that the source ends in reaches it as a mirrored copy.
template <size_t kChannels, size_t kFactor, typename Out, typename Shrink>
void shrinkRow(BlockRows<kFactor> rows, size_t srcWidth, Out* dst, size_t dstWidth, Shrink shrink,
               size_t first = 0) {
  // `first` must not exceed this, as the count passed on is unsigned. Surplus source columns are
  // ignored: 9 columns by 2 into 4 pixels leave the ninth unread.
  const size_t whole = std::min(dstWidth, srcWidth / kFactor);
  BlockRows<kFactor> start = rows;
  for (const uint8_t*& row : start) row += first * kFactor * kChannels;
  shrink(start, dst + first * kChannels, whole - first);
  if (whole == dstWidth) return;

  uint8_t block[kFactor][kFactor * kChannels];
  for (size_t y = 0; y < kFactor; ++y) {
    for (size_t x = 0; x < kFactor; ++x) {
      // For 10 columns shrunk by 4 into 3 pixels, the last block takes columns 8, 9, 8 and 7.
      const size_t column = reflect101(whole * kFactor + x, srcWidth);
      std::copy_n(rows[y] + column * kChannels, kChannels, block[y] + x * kChannels);
    }
    rows[y] = block[y];
  }
  // Makes a single pixel, so dstWidth may exceed `whole` by 1 at most.
  shrink(rows, dst + whole * kChannels, 1);
}

}  // namespace

void bcvScaleDownBy2PerRow(const uint8_t* row0, const uint8_t* row1, size_t srcWidth, uint8_t* dst,
                           size_t dstWidth) {
  const auto shrink = [](BlockRows<2> rows, uint8_t* means, size_t n) {
    forEachVector<int16_t>(n, [&](auto d, size_t x) {
      const auto half = [&](size_t i) {
        return hn::ShiftRight<1>(pairSums(loadBytes(d, rows[i] + 2 * x)));
      };
      // Row pairs 1, 2 and 2, 2 become halves 1 and 2, then the mean 2. It is at most 255, so
      // viewing the lanes as signed changes nothing.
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
      // Summed in as many integer lanes as there are float ones. The factor below is 1 / 16, a
      // power of two, so the product is exact.
      const auto sums = hn::ConvertTo(d, blockSums(hn::RebindToSigned<decltype(d)>(), rows, x));
      hn::StoreU(sums * hn::Set(d, 0.0625f), d, means + x);
    });
  };
  shrinkRow<1>(BlockRows<4>{row0, row1, row2, row3}, srcWidth, dst, dstWidth, shrink);
}

void scaleDownTwoChannelsBy2(const uint8_t* row0, const uint8_t* row1, size_t srcWidth,
                             uint8_t* dst, size_t dstWidth) {
  // Leaves at least the last pixel to shrinkRow(), which can mirror its block: a width of 17 gives
  // 16, a width of 16 gives 8. The subtraction is unsigned and needs a dstWidth of at least 1.
  const size_t grouped = (dstWidth - 1) / 8 * 8;
  for (size_t x = 0; x < grouped; ++x) {
    for (size_t channel = 0; channel < 2; ++channel) {
      const auto half = [&](const uint8_t* row) { return channelSum(row, x, channel) / 2; };
      // Truncates three times, unlike twoChannelMeansBy2(): row sums of 3 and 5 give 1 and 2, then
      // 1.
      dst[2 * x + channel] = (half(row0) + half(row1)) / 2;
    }
  }
  shrinkRow<2>(BlockRows<2>{row0, row1}, srcWidth, dst, dstWidth, twoChannelMeansBy2, grouped);
}

void scaleDownTwoChannelsBy4(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                             const uint8_t* row3, size_t srcWidth, uint8_t* dst, size_t dstWidth) {
  shrinkRow<2>(BlockRows<4>{row0, row1, row2, row3}, srcWidth, dst, dstWidth, twoChannelMeansBy4);
}

}  // namespace mfnr
