#pragma once

#include <opencv2/core/types.hpp>

namespace mfnr {

// The number of blocks of `size` that cover `count` items; count >= 0.
constexpr int divideRoundingUp(int count, int size) { return count / size + (count % size != 0); }

// The grid of square blocks that covers an image.
inline cv::Size divideRoundingUp(cv::Size image, int size) {
  return {divideRoundingUp(image.width, size), divideRoundingUp(image.height, size)};
}

// Mirrors an index into [0, n) without repeating the edge: -i reads i, n - 1 + i reads n - 1 - i.
// The index may lie at most n - 1 outside.
constexpr int reflect101(int index, int n) {
  return index < 0 ? -index : index < n ? index : 2 * (n - 1) - index;
}

}  // namespace mfnr
