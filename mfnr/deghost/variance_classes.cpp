#include "mfnr/deghost/variance_classes.h"

#include <algorithm>
#include <cstdlib>

#include "mfnr/resample/window_sums.h"

namespace mfnr {
namespace {

constexpr int kRadius = 7;
constexpr int kSide = 2 * kRadius + 1;
constexpr int kArea = kSide * kSide;
constexpr int kRingRows = kSide + 1;

// Moves the window down a row: `entering` gets the new differences, whose squares replace those of
// `leaving` in the column sums.
void slideColumnsRow(const uint8_t* frame, const uint8_t* anchor, const uint8_t* leaving,
                     uint8_t* __restrict entering, int32_t* __restrict squares, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    const uint8_t difference = std::max(frame[x], anchor[x]) - std::min(frame[x], anchor[x]);
    entering[x] = difference;
    squares[x] += difference * difference - leaving[x] * leaving[x];
  }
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

void sumTriplesRow(const int32_t* values, int32_t* triples, size_t n) {
  for (size_t x = 0; x < n; ++x) triples[x] = values[x] + values[x + 1] + values[x + 2];
}

// Classifies n windows, given the integral image's rows at their upper and lower edges.
void classifyRow(const float* top, const float* bottom, const int32_t* tripleSquares,
                 VarianceThresholds thresholds, uint8_t* __restrict classes, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    int32_t squares = 0;
    for (int column = 0; column < kSide; column += 3) squares += tripleSquares[x + column];
    const float sum = top[x] + bottom[x + kSide] - top[x + kSide] - bottom[x];
    const double scatter = squares + double{sum * sum / -kArea};
    const float variance = static_cast<float>(scatter / (kArea - 1)) * thresholds.gain;
    const uint8_t unlessLow = variance >= thresholds.high ? kHighVariance : kMiddleVariance;
    classes[x] = variance < thresholds.low ? uint8_t{kLowVariance} : unlessLow;
  }
}

// Clears `kept` where the class is low, and counts the other pixels.
int keepUnlessLowRow(const uint8_t* classes, uint8_t* kept, size_t n) {
  int count = 0;
  for (size_t x = 0; x < n; ++x) {
    const bool low = classes[x] == kLowVariance;
    kept[x] = low ? 0 : kept[x];
    count += !low;
  }
  return count;
}

}  // namespace

VarianceClassifier::VarianceClassifier(int cols)
    : _differences(kRingRows, cols),
      _integral(kRingRows, cols + 1),
      _prefixSums(cols),
      _columnSquares(cols),
      _tripleSquares(cols - 2) {}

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
  const size_t windows = _frame.cols - kSide;
  int64_t count = 0;
  for (int top = 0; top < _frame.rows - kSide; ++top) {
    const int bottom = top + kSide;
    uint8_t* classes = classMap.ptr(top + kRadius) + kRadius;
    _addRow(bottom - 1);
    sumTriplesRow(_columnSquares.data(), _tripleSquares.data(), _tripleSquares.size());
    classifyRow(_integral[top % kRingRows], _integral[bottom % kRingRows], _tripleSquares.data(),
                thresholds, classes, windows);
    count += keepUnlessLowRow(classes, varianceMap.ptr(top + kRadius) + kRadius, windows);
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
