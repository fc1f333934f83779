#pragma once

#include <cstddef>
#include <cstdint>

// The row kernels of a box filter whose cost does not depend on its window. For each source row in
// turn, addPrefixSums extends the running 2-D sums and bcvBoxFilterMxNCombXPerRow makes a "sum row"
// of them: the horizontal window sums, added up over all rows so far. An output row is the scaled
// difference of a few sum rows, which verticalWindow picks and boxMeanRow combines.
//
// Borders are mirrored without repeating the edge, once: a window of 2 * radius + 1 must fit the
// image. Sums may wrap, since their differences are exact modulo 2^32. K, from 1 to 3, is the
// number of interleaved channels.

namespace mfnr {

// Adds to each of the n pixels of `sums` the source pixels from 0 up to that one.
template <size_t K>
void addPrefixSums(const uint8_t* src, size_t n, uint32_t* sums);
template <>
void addPrefixSums<1>(const uint8_t* src, size_t n, uint32_t* sums);

// Turns the prefix sums of n pixels into the sum over the window around each.
template <size_t K>
void bcvBoxFilterMxNCombXPerRow(const uint32_t* prefix, size_t n, size_t radius, uint32_t* sums);

// The sum rows that make up a window: last - beforeFirst + mirroredLast - mirroredBeforeFirst.
// Null stands for zeros.
struct VerticalWindow {
  const uint32_t* last = nullptr;
  const uint32_t* beforeFirst = nullptr;
  const uint32_t* mirroredLast = nullptr;
  const uint32_t* mirroredBeforeFirst = nullptr;
};

// The window around row y of an image of `rows` rows, with sumRow(i) pointing to sum row i. It asks
// for none before y - radius - 1 or after y + radius.
template <typename SumRow>
VerticalWindow verticalWindow(int y, int rows, int radius, const SumRow& sumRow) {
  if (y <= radius) return {sumRow(y + radius), nullptr, sumRow(radius - y), sumRow(0)};
  if (y < rows - radius) return {sumRow(y + radius), sumRow(y - radius - 1)};
  return {sumRow(rows - 1), sumRow(y - radius - 1), sumRow(rows - 2),
          sumRow(2 * rows - 3 - y - radius)};
}

// A division by a window's area: a shift that brings its sums to 15 bits, then a Q15 factor.
struct BoxScale {
  int shift;
  int16_t multiplier;
};

BoxScale makeBoxScale(uint32_t area);

// Writes min(255, ((sum >> shift) * multiplier + 16384) >> 15) for n window sums.
void boxMeanRow(VerticalWindow window, size_t n, BoxScale scale, uint8_t* dst);

}  // namespace mfnr
