#pragma once

namespace mfnr {

// The number of blocks of `size` that cover `count` items; count >= 0.
constexpr int divideRoundingUp(int count, int size) { return count / size + (count % size != 0); }

// Mirrors an index into [0, n) without repeating the edge: -i reads i, n - 1 + i reads n - 1 - i.
// The index may lie at most n - 1 outside.
constexpr int reflect101(int index, int n) {
  return index < 0 ? -index : index < n ? index : 2 * (n - 1) - index;
}

}  // namespace mfnr
