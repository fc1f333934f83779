/*
 * Builds a small patch of the frame as a homography maps it, and remembers where each pixel came
 * from. The constructor first fills `_x` and `_y` with positions clamped into the frame; sampling
 * then turns them into pixels, and sourceOf() reads them again later. So the projection must run
 * before anything else. All three arrays share one index, row times kStride plus column.
 */
#include "mfnr/registration/warped_window.h"

#include <algorithm>
#include <cmath>

#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// Where the four neighbours differ by this much in all, the nearest one keeps the edge sharp.
constexpr double kEdgeContrast = 51;

// At most 4 lanes, so whole vectors tile a row of kStride = 20.
constexpr hn::CappedTag<double, 4> kDoubles;
constexpr hn::Rebind<int32_t, decltype(kDoubles)> kInts;
constexpr int kLanes = hn::MaxLanes(kDoubles);
using Doubles = hn::Vec<decltype(kDoubles)>;
using Ints = hn::Vec<decltype(kInts)>;

Doubles all(double value) { return hn::Set(kDoubles, value); }

// The anchor coordinate of column or row i in a window that has `count` of them.
double coordinate(int centre, int i, int count) {
  // With centre 100, a count of 18 runs from 91 to 108; a count of 16 runs from 91 to 105, then
  // jumps to 108. The padding columns repeat the last coordinate.
  constexpr int kSide = WarpedWindow::kSide;
  return static_cast<double>(centre) + (i < count - 1 ? i : kSide - 1) - kSide / 2;
}

// Into [0, length - 1]; not a number gives 0.
Doubles clampPosition(Doubles position, int length) {
  return hn::Min(hn::IfThenElseZero(position > all(0), position), all(length - 1));
}

// The four pixels from (x, y) to (x + 1, y + 1) as the bytes of a word, in raster order.
int32_t packNeighbours(GrayView frame, int x, int y) {
  // In the last column or row the edge pixel is repeated, which keeps the reads inside the frame.
  const int right = std::min(x + 1, frame.size.width - 1);
  const uint8_t* above = frame.row(y);
  const uint8_t* below = frame.row(std::min(y + 1, frame.size.height - 1));
  return above[x] | above[right] << 8 | below[x] << 16 | below[right] << 24;
}

template <int kByte>
Doubles unpack(Ints neighbours) {
  // The shift drags the sign bit down when the top byte is 128 or more, so the mask is needed.
  return hn::PromoteTo(kDoubles, hn::ShiftRight<8 * kByte>(neighbours) & hn::Set(kInts, 255));
}

Doubles toSinglePrecision(Doubles value) {
  return hn::PromoteTo(kDoubles, hn::DemoteTo(hn::Rebind<float, decltype(kDoubles)>(), value));
}

HWY_INLINE Ints interpolate(Ints neighbours, Doubles x, Doubles y) {
  const Doubles a = unpack<0>(neighbours), b = unpack<1>(neighbours);
  const Doubles c = unpack<2>(neighbours), d = unpack<3>(neighbours);
  const Doubles fromLeft = x - hn::Floor(x), toRight = all(1) - fromLeft;
  const Doubles fromTop = y - hn::Floor(y), toBottom = all(1) - fromTop;

  Doubles bilinear = toSinglePrecision(toBottom * toRight * a);
  bilinear = toSinglePrecision(bilinear + toBottom * fromLeft * b);
  bilinear = toSinglePrecision(bilinear + fromTop * toRight * c);
  bilinear = toSinglePrecision(bilinear + fromTop * fromLeft * d);

  const auto isLeft = fromLeft < all(0.5);
  const Doubles nearest = hn::IfThenElse(fromTop < all(0.5), hn::IfThenElse(isLeft, a, b),
                                         hn::IfThenElse(isLeft, c, d));
  // Sums the four sides of the square, so a vertical step counts twice: 10, 40 over 10, 40 gives
  // 60 and takes the nearest pixel, while 10, 20 over 10, 20 gives 20 and is blended.
  const Doubles contrast = hn::Abs(a - b) + hn::Abs(a - c) + hn::Abs(d - c) + hn::Abs(d - b);
  // The conversion truncates, so adding 0.5 first rounds the blend: 12.5 becomes 13.
  return hn::DemoteTo(kInts,
                      hn::IfThenElse(contrast < all(kEdgeContrast), bilinear + all(0.5), nearest));
}

}  // namespace

WarpedWindow::WarpedWindow(GrayView frame, const cv::Matx33d& homography, cv::Point centre,
                           cv::Size size)
    : _size(size) {
  _project(homography, centre, frame.size);
  _sample(frame);
}

cv::Point WarpedWindow::sourceOf(cv::Point pixel) const {
  // Clamped positions end on a whole pixel, so rounding cannot leave the frame.
  const int i = pixel.y * kStride + pixel.x;
  return {static_cast<int>(std::lround(_x[i])), static_cast<int>(std::lround(_y[i]))};
}

void WarpedWindow::_project(const cv::Matx33d& homography, cv::Point centre, cv::Size frameSize) {
  const cv::Matx33d h = homography;  // a copy, which the stores below cannot alias
  std::array<double, kStride> columns;
  for (int i = 0; i < kStride; ++i) columns[i] = coordinate(centre.x, i, _size.width);

  for (int row = 0; row < kSide; ++row) {
    const double y = coordinate(centre.y, row, _size.height);
    for (int column = 0; column < kStride; column += kLanes) {
      const Doubles x = hn::LoadU(kDoubles, &columns[column]);
      const auto mapped = [&](int k) { return all(h(k, 0)) * x + all(h(k, 1) * y) + all(h(k, 2)); };
      const int i = row * kStride + column;
      hn::StoreU(clampPosition(mapped(0) / mapped(2), frameSize.width), kDoubles, &_x[i]);
      hn::StoreU(clampPosition(mapped(1) / mapped(2), frameSize.height), kDoubles, &_y[i]);
    }
  }
}

void WarpedWindow::_sample(GrayView frame) {
  std::array<int32_t, kCount> neighbours;
  for (int i = 0; i < kCount; ++i) {
    // Positions are not negative, so the cast rounds down and agrees with Floor in interpolate().
    neighbours[i] = packNeighbours(frame, static_cast<int>(_x[i]), static_cast<int>(_y[i]));
  }
  for (int i = 0; i < kCount; i += kLanes) {
    const Ints pixels = interpolate(hn::LoadU(kInts, &neighbours[i]), hn::LoadU(kDoubles, &_x[i]),
                                    hn::LoadU(kDoubles, &_y[i]));
    storeNarrowed(pixels, kInts, &_pixels[i]);
  }
}

}  // namespace mfnr
