#pragma once

#include <cstddef>
#include <cstdint>

namespace mfnr {

// Each kernel shrinks 2 or 4 source rows to one row of block means. Widths count pixels. Where the
// source ends inside the last block, it is mirrored there without repeating the edge; that takes a
// source of at least 2 pixels by 2 and 3 pixels by 4.

// Halves the sum of each row's pair, truncating, then that of the two halves, rounding up.
void bcvScaleDownBy2PerRow(const uint8_t* row0, const uint8_t* row1, size_t srcWidth, uint8_t* dst,
                           size_t dstWidth);

// Truncates the mean of the 16 pixels.
void bcvScaleDownBy4PerRow(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                           const uint8_t* row3, size_t srcWidth, uint8_t* dst, size_t dstWidth);

// The exact means.
void scaleDownBy2ToFloat(const uint8_t* row0, const uint8_t* row1, size_t srcWidth, float* dst,
                         size_t dstWidth);
void scaleDownBy4ToFloat(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                         const uint8_t* row3, size_t srcWidth, float* dst, size_t dstWidth);

// The truncated means of two interleaved channels. By 2, the whole groups of 8 pixels before the
// last pixel truncate the mean of each row's pair as well.
void scaleDownTwoChannelsBy2(const uint8_t* row0, const uint8_t* row1, size_t srcWidth,
                             uint8_t* dst, size_t dstWidth);
void scaleDownTwoChannelsBy4(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                             const uint8_t* row3, size_t srcWidth, uint8_t* dst, size_t dstWidth);

}  // namespace mfnr
