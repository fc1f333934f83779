#include "mfnr/dtf/tile_layout.h"

#include "mfnr/platform/indexing.h"

namespace mfnr {
namespace {

constexpr int kOverlap = 6;

// Two tiles, one at each end of a side.
std::array<TileBand, 2> halves(int length, int tileLength) {
  // The middle of an odd length goes to the first tile; in the shortest, where both tiles are the
  // whole side, to the second.
  const int seam = tileLength == length ? length / 2 : divideRoundingUp(length, 2);
  return {{{0, {0, seam}}, {length - tileLength, {seam, length}}}};
}

}  // namespace

std::optional<TileLayout<1>> calcInterleavedSize1ChTo8Ch(cv::Size luma) {
  // Whichever makes the tile height even.
  const int overlap = luma.height % 4 == 0 ? kOverlap : kOverlap + 1;
  if (luma.width % 2 != 0 || luma.height % 2 != 0) return std::nullopt;
  if (luma.width < 8 * overlap || luma.height < 2 * overlap) return std::nullopt;

  const int quarter = luma.width / 4;
  const cv::Size tile(quarter + luma.width % 4 + 2 * overlap, luma.height / 2 + overlap);
  return TileLayout<1>{.tileSize = tile,
                       .columns = {{{0, {0, quarter}},
                                    {quarter - overlap, {quarter, 2 * quarter}},
                                    {2 * quarter - overlap, {2 * quarter, 3 * quarter}},
                                    {luma.width - tile.width, {3 * quarter, luma.width}}}},
                       .rows = halves(luma.height, tile.height)};
}

std::optional<TileLayout<2>> calcInterleavedSize2ChTo8Ch(cv::Size chroma) {
  if (chroma.width < 2 * kOverlap || chroma.height < 2 * kOverlap) return std::nullopt;

  const cv::Size tile = divideRoundingUp(chroma, 2) + cv::Size(kOverlap, kOverlap);
  return TileLayout<2>{.tileSize = tile,
                       .columns = halves(chroma.width, tile.width),
                       .rows = halves(chroma.height, tile.height)};
}

}  // namespace mfnr
