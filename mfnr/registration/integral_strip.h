#pragma once

#include <cstddef>
#include <cstdint>

namespace mfnr {

// Where the rows of one integral image go. All sums wrap around at 2^32.
struct IntegralRows {
  uint32_t* first;       // receives the strip's first row
  size_t stride;         // elements
  uint32_t* columnSums;  // of all that lies above the strip; updated to include it
};

// Continues the integral images of the pixels and of their squares through a strip of rows: an
// entry is the sum of all at or above its row and at or left of its column. `width` is a multiple
// of 4.
void integrateStrip(const uint8_t* src, size_t srcStride, size_t width, size_t rows,
                    IntegralRows sums, IntegralRows squares);

}  // namespace mfnr
