#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mfnr {

// A table of 256 bytes as 32 straight segments of 8 inputs: small enough for byte shuffles.
struct SegmentTable {
  std::array<uint8_t, 32> base;  // the value at the segment's first input
  std::array<int8_t, 32> slope;  // the rise per input, in eighths
};

// Each segment runs from the table's value at its first input to that at its last, as far as the
// slope's range allows.
SegmentTable makeSegmentTable(const std::array<uint8_t, 256>& table);

// Maps each v to base[v / 8] + slope[v / 8] * (v % 8) / 8, rounded half up and clamped to a byte.
// dst may be src.
void bcvLUT8ApproxPerRow(const uint8_t* src, size_t n, const SegmentTable& table, uint8_t* dst);

}  // namespace mfnr
