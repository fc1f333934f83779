/*
 * Carries rows between planes and eight-lane tile images. On the way in, a job finds where its row
 * begins in each tile, loads 16-byte blocks from there and has interleaveTiles shuffle them into
 * lanes; samples are widened to 16 bits, while gradients and mask values stay bytes. On the way
 * out, deinterleaveTiles undoes the shuffle, and each tile stores just the bytes it keeps, so that
 * overlapping tiles do not overwrite each other.
 */
#include "mfnr/dtf/tile_operations.h"

#include <algorithm>
#include <cstdint>

#include "mfnr/dtf/tile_transpose.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

constexpr hn::Full128<int16_t> kSampleTag;
constexpr hn::Full64<uint8_t> kHalfBlockTag;

// Where a row of each tile begins in an image that has `scale` rows for each row of the plane.
template <int kChannels>
PerTile<const uint8_t*, kChannels> tileRows(const TileLayout<kChannels>& layout,
                                            const cv::Mat& image, int row, int scale) {
  PerTile<const uint8_t*, kChannels> tiles;
  for (int tile = 0; tile < layout.kTiles; ++tile) {
    const cv::Point start = layout.startOf(tile, row);
    // For chroma pixel (10, 5) and scale 2, this is byte 20 of guide row 10: two chroma bytes span
    // as much as two luma pixels.
    tiles[tile] = image.ptr(start.y * scale) + start.x * kChannels;
  }
  return tiles;
}

template <int kChannels>
void interleaveSamplesRow(PerTile<const uint8_t*, kChannels> tiles, int16_t* dst, size_t width) {
  const auto storeHalf = [&](hn::Vec64<uint8_t> bytes, size_t x) {
    // 255 becomes 32640, which still fits a signed 16-bit sample.
    const auto samples = hn::ShiftLeft<kSampleFractionBits>(hn::PromoteTo(kSampleTag, bytes));
    hn::StoreU(samples, kSampleTag, dst + x);
  };
  interleaveTiles<kChannels>(
      width, [&](size_t tile, size_t x) { return hn::LoadU(kBlockTag, tiles[tile] + x); },
      [&](Block block, size_t x) {
        storeHalf(hn::LowerHalf(kHalfBlockTag, block), x);
        storeHalf(hn::UpperHalf(kHalfBlockTag, block), x + kBlockBytes / 2);
      });
}

// Gives all channels of a pixel the value of its first.
template <int kChannels>
HWY_INLINE Block spreadFirstChannel(Block block) {
  if constexpr (kChannels == 1) return block;
  // Clearing the lowest bit turns the indices 0, 1, 2, 3 into 0, 0, 2, 2, so the differences at
  // odd bytes are dropped.
  return hn::TableLookupBytes(block, hn::AndNot(hn::Set(kBlockTag, 1), hn::Iota(kBlockTag, 0)));
}

template <int kChannels>
void interleaveGradientRow(PerTile<const uint8_t*, kChannels> tiles, size_t neighbourOffset,
                           uint8_t* dst, size_t width) {
  interleaveTiles<kChannels>(
      width,
      [&](size_t tile, size_t x) {
        const Block a = hn::LoadU(kBlockTag, tiles[tile] + x);
        // Along x the destination is one pixel narrower than the tile, so even the last of these
        // shifted loads ends with the tile's row.
        const Block b = hn::LoadU(kBlockTag, tiles[tile] + x + neighbourOffset);
        return spreadFirstChannel<kChannels>(absoluteDifference(a, b));
      },
      [&](Block block, size_t x) { hn::StoreU(block, kBlockTag, dst + x); });
}

// A row of the mask, read as if each value were repeated kMaskScale times.
struct EnlargedRow {
  HWY_INLINE Block load(size_t x) const {
    // A block spans at most five values. Eight are fetched, none of them past the row's end.
    static constexpr uint8_t kRepeats[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                           4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};
    // Near the row's end the fetch moves back, and the offset into kRepeats grows to make up for
    // it. With 12 values and start + x = 32, first is 4 instead of 8 and the offset is 16, which
    // selects values 8 to 11. The offset stays within 16 as long as the repeated row covers the
    // whole block.
    const size_t first = std::min((start + x) / kMaskScale, length - kBlockBytes / 2);
    return hn::TableLookupBytes(hn::LoadU(kHalfBlockTag, values + first),
                                hn::LoadU(kBlockTag, kRepeats + (start + x - first * kMaskScale)));
  }

  const uint8_t* values;
  size_t length;  // in values, at least 8
  size_t start;   // where x counts from, in repeated values
};

template <int kChannels>
void interleaveMaskRow(PerTile<EnlargedRow, kChannels> tiles, uint8_t* dst, size_t width) {
  interleaveTiles<kChannels>(
      width, [&](size_t tile, size_t x) { return tiles[tile].load(x); },
      [&](Block block, size_t x) { hn::StoreU(block, kBlockTag, dst + x); });
}

// A tile's row in the plane, of which only the bytes [begin, end) are the tile's to write.
struct KeptRow {
  HWY_INLINE void store(Block block, size_t x) const {
    // An empty range fails this test too, and then leaves the loop below nothing to copy.
    if (HWY_LIKELY(x >= begin && x + kBlockBytes <= end)) {
      hn::StoreU(block, kBlockTag, row + x);
      return;
    }
    uint8_t bytes[kBlockBytes];
    hn::StoreU(block, kBlockTag, bytes);
    // With begin = 6, the block at x = 0 writes only its bytes 6 to 15; the six before them are
    // another tile's to write.
    for (size_t i = std::max(x, begin); i < std::min(x + kBlockBytes, end); ++i) {
      row[i] = bytes[i - x];
    }
  }

  uint8_t* row;
  size_t begin;
  size_t end;
};

template <int kChannels>
void deinterleaveSamplesRow(const int16_t* src, PerTile<KeptRow, kChannels> tiles, size_t width) {
  const auto loadHalf = [&](size_t x) {
    // Multiplying by 256 in 15-bit fixed point gives (sample + 64) >> 7: 192, which stands for
    // 1.5, becomes 2, and 191 becomes 1. DemoteTo then clamps to 0 to 255.
    const auto unit = hn::Set(kSampleTag, 1 << (15 - kSampleFractionBits));
    const auto rounded = hn::MulFixedPoint15(hn::LoadU(kSampleTag, src + x), unit);
    return hn::DemoteTo(kHalfBlockTag, rounded);
  };
  deinterleaveTiles<kChannels>(
      width,
      [&](size_t x) { return hn::Combine(kBlockTag, loadHalf(x + kBlockBytes / 2), loadHalf(x)); },
      [&](Block block, size_t tile, size_t x) { tiles[tile].store(block, x); });
}

}  // namespace

template <int kChannels>
RowOpInterleaveInto8Ch<kChannels>::RowOpInterleaveInto8Ch(const TileLayout<kChannels>& layout,
                                                          const cv::Mat& src, cv::Mat& dst)
    : RowOperationBase({.rows = dst.rows}), _layout(layout), _src(src), _dst(dst) {}

template <int kChannels>
void RowOpInterleaveInto8Ch<kChannels>::perform(unsigned row) {
  interleaveSamplesRow<kChannels>(tileRows(_layout, _src, row, 1), _dst.ptr<int16_t>(row),
                                  _dst.cols);
}

template <int kChannels>
RowOpInterleaveQtrMask<kChannels>::RowOpInterleaveQtrMask(const TileLayout<kChannels>& layout,
                                                          const cv::Mat& mask, cv::Mat& ring)
    : RowOperationBase({.rows = layout.tileSize.height}), _layout(layout), _src(mask), _dst(ring) {}

template <int kChannels>
void RowOpInterleaveQtrMask<kChannels>::perform(unsigned row) {
  PerTile<EnlargedRow, kChannels> tiles;
  for (int tile = 0; tile < _layout.kTiles; ++tile) {
    // Chroma row 5 is luma row 10 and reads mask row 2. A chroma tile starts at an even luma
    // column, so both bytes of a pixel get the same mask value.
    const cv::Point luma = _layout.startOf(tile, row) * _layout.kSubsampling;
    tiles[tile] = {.values = _src.ptr(luma.y / kMaskScale),
                   .length = static_cast<size_t>(_src.cols),
                   .start = static_cast<size_t>(luma.x)};
  }
  interleaveMaskRow<kChannels>(tiles, _dst.ptr(row % _dst.rows), _dst.cols);
}

// The vertical gradients and weights are one row short, so the chain behind them is sure only of
// the job before its own number. The margin makes that job wait for one more row of the mask.
template <int kChannels>
RowOpGradientAndInterleave<kChannels>::RowOpGradientAndInterleave(
    const TileLayout<kChannels>& layout, const cv::Mat& guide, Axis axis, cv::Mat& dst)
    : RowOperationBase({.rows = dst.rows, .margin = axis == Axis::kY ? 1u : 0u}),
      _layout(layout),
      _guide(guide),
      _neighbourOffset((axis == Axis::kY ? guide.step[0] : 1) * layout.kSubsampling),
      _dst(dst) {}

template <int kChannels>
void RowOpGradientAndInterleave<kChannels>::perform(unsigned row) {
  interleaveGradientRow<kChannels>(tileRows(_layout, _guide, row, _layout.kSubsampling),
                                   _neighbourOffset, _dst.ptr(row), _dst.cols);
}

template <int kChannels>
RowOpDeinterleave8Ch<kChannels>::RowOpDeinterleave8Ch(const TileLayout<kChannels>& layout,
                                                      const cv::Mat& src, cv::Mat& dst)
    : RowOperationBase({.rows = src.rows}), _layout(layout), _src(src), _dst(dst) {}

template <int kChannels>
void RowOpDeinterleave8Ch<kChannels>::perform(unsigned row) {
  PerTile<KeptRow, kChannels> tiles;
  for (int tile = 0; tile < _layout.kTiles; ++tile) {
    const cv::Point start = _layout.startOf(tile, row);
    const cv::Rect kept = _layout.keptOf(tile);
    const size_t begin = (kept.x - start.x) * kChannels;
    // Taking x from the kept part makes this a test of the row alone. In a plane 48 rows high, the
    // lower tile starts at row 18 but keeps rows from 24 on: its row 3 is plane row 21, which gets
    // length 0 here and is written from the upper tile instead.
    const size_t length = kept.contains({kept.x, start.y}) ? kept.width * kChannels : 0;
    tiles[tile] = {.row = _dst.ptr(start.y, start.x), .begin = begin, .end = begin + length};
  }
  deinterleaveSamplesRow<kChannels>(_src.ptr<int16_t>(row), tiles, _src.cols);
}

// The member templates are defined in this source file, so other files can link only against the
// channel counts instantiated here.
template class RowOpInterleaveInto8Ch<1>;
template class RowOpInterleaveInto8Ch<2>;
template class RowOpInterleaveQtrMask<1>;
template class RowOpInterleaveQtrMask<2>;
template class RowOpGradientAndInterleave<1>;
template class RowOpGradientAndInterleave<2>;
template class RowOpDeinterleave8Ch<1>;
template class RowOpDeinterleave8Ch<2>;

}  // namespace mfnr
