#pragma once

#include <array>
#include <optional>

#include <opencv2/core/types.hpp>

// A recursive filter is sequential along a row, so the denoiser cuts a plane into overlapping tiles
// of one size and filters them side by side, as the eight lanes of one tile image. Each tile is
// filtered as if it were a picture of its own; the overlap that hides the seams is then dropped.
namespace mfnr {

inline constexpr int kTileLanes = 8;

// Samples in a tile image are 16-bit with this many fraction bits: 0 to 32640.
inline constexpr int kSampleFractionBits = 7;

// The mask has one value for this many luma pixels in each direction.
inline constexpr int kMaskScale = 4;

// A column or a row of tiles, in the pixels of the plane.
struct TileBand {
  int start;
  cv::Range kept;  // what the band gives back; the bands of a direction partition the plane
};

// Luma (one channel) is cut into 4 x 2 tiles, chroma (V and U) into 2 x 2. Tiles are numbered in
// reading order, and channel c of tile t travels in lane t * kChannels + c.
template <int kChannels>
struct TileLayout {
  static constexpr int kTiles = kTileLanes / kChannels;
  static constexpr int kColumns = kTiles / 2;

  // Luma pixels per pixel of the plane, in each direction. A pixel so is as many bytes wide as the
  // luma that it covers, and a byte offset means the same place in a row of either plane.
  static constexpr int kSubsampling = kChannels;

  // The pixel of the plane at which a row of a tile begins.
  cv::Point startOf(int tile, int row) const {
    return {columns[tile % kColumns].start, rows[tile / kColumns].start + row};
  }

  // The part of the plane that a tile gives back.
  cv::Rect keptOf(int tile) const {
    const cv::Range x = columns[tile % kColumns].kept;
    const cv::Range y = rows[tile / kColumns].kept;
    return {x.start, y.start, x.size(), y.size()};
  }

  cv::Size tileSize;
  std::array<TileBand, kColumns> columns;
  std::array<TileBand, 2> rows;
};

// Nothing unless both sides are even, with at least 12 rows and 48 columns (56 if the height is no
// multiple of 4).
std::optional<TileLayout<1>> calcInterleavedSize1ChTo8Ch(cv::Size luma);

// Nothing unless there are at least 12 rows and 12 columns of pairs.
std::optional<TileLayout<2>> calcInterleavedSize2ChTo8Ch(cv::Size chroma);

}  // namespace mfnr
