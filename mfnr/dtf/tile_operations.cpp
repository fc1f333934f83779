#include "mfnr/dtf/tile_operations.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "mfnr/dtf/tile_transpose.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

constexpr hn::Full128<int16_t> kSampleTag;
constexpr hn::Full64<uint8_t> kHalfBlockTag;

template <int kChannels>
using RowPerTile = std::array<const uint8_t*, TileLayout<kChannels>::kTiles>;

// Where each tile's pixels begin, given where the plane's rows begin for the top and bottom tiles.
template <int kChannels>
RowPerTile<kChannels> cutIntoTiles(const TileLayout<kChannels>& layout,
                                   std::array<const uint8_t*, 2> bandRows) {
  RowPerTile<kChannels> tiles;
  for (int tile = 0; tile < layout.kTiles; ++tile) {
    tiles[tile] = bandRows[tile / layout.kColumns] + layout.columnOf(tile).start * kChannels;
  }
  return tiles;
}

template <int kChannels>
void interleaveBytesRow(RowPerTile<kChannels> tiles, uint8_t* dst, size_t width) {
  interleaveTiles<kChannels>(
      width, [&](size_t tile, size_t x) { return hn::LoadU(kBlockTag, tiles[tile] + x); },
      [&](Block block, size_t x) { hn::StoreU(block, kBlockTag, dst + x); });
}

template <int kChannels>
void interleaveSamplesRow(RowPerTile<kChannels> tiles, int16_t* dst, size_t width) {
  const auto storeHalf = [&](hn::Vec64<uint8_t> bytes, size_t x) {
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
  return hn::TableLookupBytes(block, hn::AndNot(hn::Set(kBlockTag, 1), hn::Iota(kBlockTag, 0)));
}

template <int kChannels>
void interleaveGradientRow(RowPerTile<kChannels> tiles, size_t neighbourOffset, uint8_t* dst,
                           size_t width) {
  interleaveTiles<kChannels>(
      width,
      [&](size_t tile, size_t x) {
        const Block a = hn::LoadU(kBlockTag, tiles[tile] + x);
        const Block b = hn::LoadU(kBlockTag, tiles[tile] + x + neighbourOffset);
        return spreadFirstChannel<kChannels>(hn::Max(a, b) - hn::Min(a, b));
      },
      [&](Block block, size_t x) { hn::StoreU(block, kBlockTag, dst + x); });
}

// Writes the rows of all tiles, each of `width` pixels, one after the other.
template <int kChannels>
void deinterleaveSamplesRow(const int16_t* src, uint8_t* dst, size_t width) {
  const auto loadHalf = [&](size_t x) {
    const auto unit = hn::Set(kSampleTag, 1 << (15 - kSampleFractionBits));
    const auto rounded = hn::MulFixedPoint15(hn::LoadU(kSampleTag, src + x), unit);
    return hn::DemoteTo(kHalfBlockTag, rounded);
  };
  deinterleaveTiles<kChannels>(
      width,
      [&](size_t x) { return hn::Combine(kBlockTag, loadHalf(x + kBlockBytes / 2), loadHalf(x)); },
      [&](Block block, size_t tile, size_t x) {
        hn::StoreU(block, kBlockTag, dst + tile * width * kChannels + x);
      });
}

void enlargeMaskRow(const uint8_t* mask, uint8_t* dst, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    for (size_t i = 0; i < kMaskScale; ++i) dst[x * kMaskScale + i] = mask[x];
  }
}

}  // namespace

template <int kChannels>
RowOpInterleaveInto8Ch<kChannels>::RowOpInterleaveInto8Ch(const TileLayout<kChannels>& layout,
                                                          const cv::Mat& src, cv::Mat& dst)
    : RowOperationBase({.rows = dst.rows}), _layout(layout), _src(src), _dst(dst) {}

template <int kChannels>
void RowOpInterleaveInto8Ch<kChannels>::perform(unsigned row) {
  const auto planeRow = [&](int band) { return _src.ptr(_layout.rows[band].start + row); };
  interleaveSamplesRow<kChannels>(cutIntoTiles(_layout, {planeRow(0), planeRow(1)}),
                                  _dst.ptr<int16_t>(row), _dst.cols);
}

template <int kChannels>
RowOpInterleaveQtrMask<kChannels>::RowOpInterleaveQtrMask(const TileLayout<kChannels>& layout,
                                                          const cv::Mat& mask, cv::Mat& ring)
    : RowOperationBase({.rows = layout.tileSize.height}),
      _layout(layout),
      _src(mask),
      _dst(ring),
      _rowRing(2 * kWindow, mask.cols * kMaskScale, CV_8UC1) {}

template <int kChannels>
void RowOpInterleaveQtrMask<kChannels>::perform(unsigned row) {
  const auto enlargedRow = [&](int band) {
    const int lumaRow = (_layout.rows[band].start + row) * _layout.kSubsampling;
    uint8_t* enlarged = _rowRing.ptr(2 * (row % kWindow) + band);
    enlargeMaskRow(_src.ptr(lumaRow / kMaskScale), enlarged, _src.cols);
    return enlarged;
  };
  interleaveBytesRow<kChannels>(cutIntoTiles(_layout, {enlargedRow(0), enlargedRow(1)}),
                                _dst.ptr(row % _dst.rows), _dst.cols);
}

// The vertical gradient has one job fewer than the operations around it. Its margin makes up for
// that: the jobs further down the chain then find the mask row of their own number complete.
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
  const auto guideRow = [&](int band) {
    return _guide.ptr((_layout.rows[band].start + row) * _layout.kSubsampling);
  };
  interleaveGradientRow<kChannels>(cutIntoTiles(_layout, {guideRow(0), guideRow(1)}),
                                   _neighbourOffset, _dst.ptr(row), _dst.cols);
}

template <int kChannels>
RowOpDeinterleave8Ch<kChannels>::RowOpDeinterleave8Ch(const TileLayout<kChannels>& layout,
                                                      const cv::Mat& src, cv::Mat& dst)
    : RowOperationBase({.rows = src.rows}),
      _layout(layout),
      _src(src),
      _dst(dst),
      _rowRing(kWindow, src.cols * layout.kTiles, CV_8UC(kChannels)) {}

template <int kChannels>
void RowOpDeinterleave8Ch<kChannels>::perform(unsigned row) {
  const int slot = row % kWindow;
  deinterleaveSamplesRow<kChannels>(_src.ptr<int16_t>(row), _rowRing.ptr(slot), _src.cols);

  for (int tile = 0; tile < _layout.kTiles; ++tile) {
    const TileBand& rows = _layout.rowOf(tile);
    const int y = rows.start + row;
    if (y < rows.kept.start || y >= rows.kept.end) continue;

    const auto& [start, kept] = _layout.columnOf(tile);
    std::memcpy(_dst.ptr(y, kept.start), _rowRing.ptr(slot, tile * _src.cols + kept.start - start),
                kept.size() * kChannels);
  }
}

template class RowOpInterleaveInto8Ch<1>;
template class RowOpInterleaveInto8Ch<2>;
template class RowOpInterleaveQtrMask<1>;
template class RowOpInterleaveQtrMask<2>;
template class RowOpGradientAndInterleave<1>;
template class RowOpGradientAndInterleave<2>;
template class RowOpDeinterleave8Ch<1>;
template class RowOpDeinterleave8Ch<2>;

}  // namespace mfnr
