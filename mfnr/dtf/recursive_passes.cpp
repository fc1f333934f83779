#include "mfnr/dtf/recursive_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <hwy/cache_control.h>

#include "mfnr/dtf/tile_layout.h"
#include "mfnr/platform/indexing.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// gap * weight / 256, rounded. A sample moved by it stays between itself and its neighbour, so
// nothing overflows.
template <typename D>
HWY_INLINE hn::Vec<D> pull(D d, hn::Vec<D> gap, const uint8_t* weight) {
  return hn::MulFixedPoint15(gap, hn::ShiftLeft<7>(loadWidened(d, weight)));
}

// Asks early for what a walk down the addresses will soon reach. That may lie before the image,
// where no pointer may go.
template <typename T>
HWY_INLINE void prefetchBelow(const T* position) {
  constexpr size_t kDistance = 2048;
  hwy::Prefetch(
      reinterpret_cast<const T*>(reinterpret_cast<uintptr_t>(position) - kDistance * sizeof(T)));
}

// Works from right to left, which makes the bottom-up pass one unbroken walk through memory: that
// pass runs alone, and how fast a single core can fetch is all that limits it.
void pullRow(int16_t* row, const int16_t* neighbour, const uint8_t* weight, size_t n) {
  forEachVector<int16_t>(n, [&](auto d, size_t done) {
    const size_t x = n - done - hn::Lanes(d);
    prefetchBelow(row + x);
    prefetchBelow(weight + x);
    const auto v = hn::LoadU(d, row + x);
    hn::StoreU(v + pull(d, hn::LoadU(d, neighbour + x) - v, weight + x), d, row + x);
  });
}

// The recursion along one row, a pixel at a time.
class Sweep {
 public:
  // Starts on the first pixel.
  Sweep(int16_t* row, const uint8_t* weight)
      : _row(row), _weight(weight), _sample(hn::LoadU(kPixel, row)), _change(hn::Zero(kPixel)) {}

  // Moves on to an adjacent pixel, across the weight between the two.
  HWY_INLINE void step(size_t pixel, size_t across) {
    const auto sample = hn::LoadU(kPixel, _row + pixel * kTileLanes);
    // It never saturates, but the compiler would regroup a plain subtraction onto the slow path.
    const auto gap = hn::SaturatedSub(_sample, sample) + _change;
    _change = pull(kPixel, gap, _weight + across * kTileLanes);
    _sample = sample;
    hn::StoreU(sample + _change, kPixel, _row + pixel * kTileLanes);
  }

 private:
  static constexpr hn::FixedTag<int16_t, kTileLanes> kPixel{};

  int16_t* _row;
  const uint8_t* _weight;
  // The current pixel is their sum. Kept apart, they leave only one addition and the multiplication
  // to wait for the step before.
  hn::Vec128<int16_t> _sample;
  hn::Vec128<int16_t> _change;
};

// A sweep waits for its own results most of the time, so a second beside it is almost free.
template <typename... Sweeps>
void sweepThereAndBack(size_t width, Sweeps... sweeps) {
  for (size_t x = 1; x < width; ++x) (sweeps.step(x, x - 1), ...);
  for (size_t x = width - 1; x-- > 0;) (sweeps.step(x, x), ...);
}

int pairsOfRows(const cv::Mat& image) { return divideRoundingUp(image.rows, 2); }

}  // namespace

// The margin covers the second row of the pair.
RowOpIIRHort::RowOpIIRHort(cv::Mat& src, const cv::Mat& alpha)
    : RowOperationBase({.rows = pairsOfRows(src), .margin = 1}), _alpha(alpha), _src(src) {}

void RowOpIIRHort::perform(unsigned pair) {
  const auto sweep = [&](int y) { return Sweep(_src.ptr<int16_t>(y), _alpha.ptr(y)); };
  const int y = 2 * pair;
  if (y + 1 < _src.rows) {
    sweepThereAndBack(_src.cols, sweep(y), sweep(y + 1));
  } else {
    sweepThereAndBack(_src.cols, sweep(y));
  }
}

RowOpIIRVertDown::RowOpIIRVertDown(cv::Mat& src, const cv::Mat& alpha, unsigned margin)
    : RowOperationBase({.rows = pairsOfRows(src), .window = 1, .margin = margin}),
      _alpha(alpha),
      _src(src) {}

void RowOpIIRVertDown::perform(unsigned pair) {
  const int top = 2 * pair;
  for (int y = std::max(top, 1); y < std::min(top + 2, _src.rows); ++y) {
    pullRow(_src.ptr<int16_t>(y), _src.ptr<int16_t>(y - 1), _alpha.ptr(y - 1),
            _src.cols * kTileLanes);
  }
}

// With a single job, any margin stands for all of the producer's jobs.
RowOpIIRVertUp::RowOpIIRVertUp(cv::Mat& src, const cv::Mat& alpha)
    : RowOperationBase({.rows = 1, .window = 1, .margin = 1}), _alpha(alpha), _src(src) {}

void RowOpIIRVertUp::perform(unsigned) {
  for (int y = _src.rows - 2; y >= 0; --y) {
    pullRow(_src.ptr<int16_t>(y), _src.ptr<int16_t>(y + 1), _alpha.ptr(y), _src.cols * kTileLanes);
  }
}

}  // namespace mfnr
