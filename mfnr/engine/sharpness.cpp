#include "mfnr/engine/sharpness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mfnr {
namespace {

constexpr int kBandSpacing = 32;

uint64_t sumSquaredDifferences(const uint8_t* a, const uint8_t* b, size_t n) {
  // 32-bit sums vectorise twice as wide, and this many squares of a byte cannot overflow one.
  constexpr size_t kRun = 1 << 15;
  uint64_t total = 0;
  for (size_t start = 0; start < n; start += kRun) {
    int32_t sum = 0;
    for (size_t x = start; x < std::min(start + kRun, n); ++x) {
      const int difference = a[x] - b[x];
      sum += difference * difference;
    }
    total += sum;
  }
  return total;
}

// The score is defined on Euclidean norms, so the rounding of the root is part of it.
double squaredNorm(uint64_t sumOfSquares) {
  const double norm = std::sqrt(static_cast<double>(sumOfSquares));
  return norm * norm;
}

double bandEnergy(const cv::Mat& y, cv::Range rows) {
  const size_t centres = y.cols - 2;
  uint64_t horizontal = 0;
  uint64_t vertical = 0;
  for (int row = rows.start; row < rows.end; ++row) {
    horizontal += sumSquaredDifferences(y.ptr(row), y.ptr(row) + 2, centres);
    vertical += sumSquaredDifferences(y.ptr(row - 1) + 1, y.ptr(row + 1) + 1, centres);
  }
  return squaredNorm(horizontal) + squaredNorm(vertical);
}

}  // namespace

double estimateSharpnessScore(const cv::Mat& y, int bandHeight, int scale) {
  if (y.cols < 3 || y.rows <= bandHeight + 1) return 0.0;

  double sum = 0.0;
  const int lastTop = y.rows - bandHeight - 1;
  for (int band = 0; band <= (lastTop - 1) / kBandSpacing; ++band) {
    const int top = 1 + band * kBandSpacing;
    sum += bandEnergy(y, {top, top + bandHeight - 1});
  }
  return sum * static_cast<float>(scale) / (bandHeight - 1) / y.cols / y.rows;
}

}  // namespace mfnr
