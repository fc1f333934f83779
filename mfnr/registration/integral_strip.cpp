#include "mfnr/registration/integral_strip.h"

#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// Lanes shift cheaply only within 128 bits.
constexpr size_t kLanes = 4;
constexpr hn::FixedTag<uint32_t, kLanes> kWords;
using Words = hn::Vec<decltype(kWords)>;

// Adds four values to their column sums and writes the running sum of those, continuing from
// `carry`. Returns the carry for the next four columns.
HWY_INLINE Words accumulate(Words values, Words carry, uint32_t* columnSums, uint32_t* out) {
  Words sums = hn::LoadU(kWords, columnSums) + values;
  hn::StoreU(sums, kWords, columnSums);
  sums += hn::ShiftLeftLanes<1>(kWords, sums);
  sums += hn::ShiftLeftLanes<2>(kWords, sums);
  sums += carry;
  hn::StoreU(sums, kWords, out);
  return hn::Broadcast<kLanes - 1>(sums);
}

}  // namespace

void integrateStrip(const uint8_t* src, size_t srcStride, size_t width, size_t rows,
                    IntegralRows sums, IntegralRows squares) {
  for (size_t y = 0; y < rows; ++y) {
    Words sum = hn::Zero(kWords);
    Words squareSum = hn::Zero(kWords);
    for (size_t x = 0; x < width; x += kLanes) {
      const Words pixels = loadWidened(kWords, src + y * srcStride + x);
      sum = accumulate(pixels, sum, sums.columnSums + x, sums.first + y * sums.stride + x);
      squareSum = accumulate(pixels * pixels, squareSum, squares.columnSums + x,
                             squares.first + y * squares.stride + x);
    }
  }
}

}  // namespace mfnr
