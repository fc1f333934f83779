#include "mfnr/deghost/variance_classes.h"

#include <algorithm>
#include <array>

#include "mfnr/platform/simd.h"
#include "mfnr/resample/window_sums.h"

namespace mfnr {
namespace {

constexpr int kRadius = 7;
constexpr int kSide = 2 * kRadius + 1;
constexpr int kArea = kSide * kSide;
constexpr int kRingRows = kSide + 1;

// Windows are classified in runs of this many, most of which can be dismissed at a glance.
constexpr int kRunLength = 64;

// Moves the window down a row: `entering` gets the new differences, whose squares replace those of
// `leaving` in the column sums.
void slideColumnsRow(const uint8_t* frame, const uint8_t* anchor, const uint8_t* leaving,
                     uint8_t* entering, int32_t* squares, size_t n) {
  forEachVector<uint8_t>(n, [&](auto d, size_t x) {
    const auto a = hn::LoadU(d, frame + x);
    const auto b = hn::LoadU(d, anchor + x);
    hn::StoreU(absoluteDifference(a, b), d, entering + x);
  });
  forEachVector<int32_t>(n, [&](auto d, size_t x) {
    const auto in = loadWidened(d, entering + x);
    const auto out = loadWidened(d, leaving + x);
    hn::StoreU(hn::LoadU(d, squares + x) + (in - out) * (in + out), d, squares + x);
  });
}

// Single precision rounds beyond 2^24, which large images pass, so the order of the additions is
// part of the result. It is that of cv::integral: the row's running sum, added to the row above.
void integrateRow(const uint8_t* src, const float* above, uint32_t* prefixSums, float* integral,
                  size_t n) {
  std::fill_n(prefixSums, n, 0);
  addPrefixSums<1>(src, n, prefixSums);
  if (prefixSums[n - 1] <= 1 << 24) {
    for (size_t x = 0; x < n; ++x) integral[x] = above[x] + static_cast<int32_t>(prefixSums[x]);
  } else {
    float runningSum = 0;
    for (size_t x = 0; x < n; ++x) integral[x] = above[x] + (runningSum += src[x]);
  }
}

float sampleVariance(float sum, int32_t squares) {
  return static_cast<float>((squares + double{sum * sum / -kArea}) / (kArea - 1));
}

// True only if all n windows are of the low class. None has a larger variance, rounding included,
// than one that is made of the largest column and sums to 0.
bool isQuietRun(const int32_t* columnSquares, const VarianceThresholds& thresholds, size_t n) {
  int32_t largest = 0;
  for (size_t x = 0; x < n + kSide - 1; ++x) largest = std::max(largest, columnSquares[x]);
  return sampleVariance(0, kSide * largest) * thresholds.gain < thresholds.low;
}

// Classifies up to kRunLength windows, given the integral image's rows at their upper and lower
// edges.
void classifyRun(const float* top, const float* bottom, const int32_t* columnSquares,
                 VarianceThresholds thresholds, uint8_t* __restrict classes, size_t n) {
  std::array<int32_t, kRunLength + kSide> triples;
  for (size_t x = 0; x < n + kSide - 3; ++x) {
    triples[x] = columnSquares[x] + columnSquares[x + 1] + columnSquares[x + 2];
  }
  for (size_t x = 0; x < n; ++x) {
    int32_t squares = 0;
    for (int column = 0; column < kSide; column += 3) squares += triples[x + column];
    const float sum = top[x] + bottom[x + kSide] - top[x + kSide] - bottom[x];
    const float variance = sampleVariance(sum, squares) * thresholds.gain;
    const uint8_t unlessLow = variance >= thresholds.high ? kHighVariance : kMiddleVariance;
    classes[x] = variance < thresholds.low ? uint8_t{kLowVariance} : unlessLow;
  }
}

// Clears `kept` where the class is low, and counts the other pixels.
int keepUnlessLowRow(const uint8_t* classes, uint8_t* kept, size_t n) {
  int count = 0;
  forEachVector<uint8_t>(n, [&](auto d, size_t x) {
    const auto stirs = hn::LoadU(d, classes + x) != hn::Set(d, kLowVariance);
    hn::StoreU(hn::IfThenElseZero(stirs, hn::LoadU(d, kept + x)), d, kept + x);
    count += hn::CountTrue(d, stirs);
  });
  return count;
}

}  // namespace

VarianceClassifier::VarianceClassifier(int cols)
    : _differences(kRingRows, cols),
      _integral(kRingRows, cols + 1),
      _prefixSums(cols),
      _columnSquares(cols) {}

void VarianceClassifier::start(const cv::Mat& frame, const cv::Mat& anchor) {
  _frame = frame;
  _anchor = anchor;
  _differences = 0;
  _integral = 0;
  std::ranges::fill(_columnSquares, 0);
  for (int y = 0; y < kSide - 1; ++y) _addRow(y);
}

int64_t VarianceClassifier::classify(const VarianceThresholds& thresholds, cv::Mat& classMap,
                                     cv::Mat& varianceMap) {
  const int windows = _frame.cols - kSide;
  int64_t count = 0;
  for (int y = 0; y < _frame.rows - kSide; ++y) {
    _addRow(y + kSide - 1);
    const float* top = _integral[y % kRingRows];
    const float* bottom = _integral[(y + kSide) % kRingRows];
    uint8_t* classes = classMap.ptr(y + kRadius) + kRadius;
    std::fill_n(classes, windows, kLowVariance);
    for (int x = 0; x < windows; x += kRunLength) {
      const int n = std::min(kRunLength, windows - x);
      if (isQuietRun(&_columnSquares[x], thresholds, n)) continue;
      classifyRun(top + x, bottom + x, &_columnSquares[x], thresholds, classes + x, n);
    }
    count += keepUnlessLowRow(classes, varianceMap.ptr(y + kRadius) + kRadius, windows);
  }
  return count;
}

// Row y of the integral image sums the rows before y, and its column 0 stays 0.
void VarianceClassifier::_addRow(int y) {
  const int slot = y % kRingRows;
  const int next = (y + 1) % kRingRows;
  slideColumnsRow(_frame.ptr(y), _anchor.ptr(y), _differences[next], _differences[slot],
                  _columnSquares.data(), _frame.cols);
  integrateRow(_differences[slot], _integral[slot] + 1, _prefixSums.data(), _integral[next] + 1,
               _frame.cols);
}

}  // namespace mfnr
