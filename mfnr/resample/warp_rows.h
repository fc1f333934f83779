#pragma once

#include <cstddef>
#include <cstdint>

// The kernels of the perspective warp. Each computes destination row y. The homography h, nine
// values row by row, takes a destination pixel to its position in the source; whatever it holds,
// nothing outside the source is read. Widths count pixels.

namespace mfnr {

// Positions reach up to 2^23 pixels in each direction.
struct WarpSource {
  const uint8_t* pixels;
  int width;
  int height;
  size_t stride;  // in bytes
};

// Interpolates bytes bilinearly, in steps of 1/256 pixel. Where the source lacks one of the four
// neighbours the result is 0.
void bcv1ChannelWarpPerspectiveBLu8CommonPerRow(WarpSource src, const float* h, size_t dstWidth,
                                                int y, uint8_t* dst);

// Takes the nearest pixel of two bytes. Where the source has none, both bytes are `fill`.
void bcv2ChannelWarpPerspectiveNNu8CommonPerRow(WarpSource src, const float* h, size_t dstWidth,
                                                int y, uint8_t* dst, uint8_t fill);

}  // namespace mfnr
