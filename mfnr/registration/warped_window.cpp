#include "mfnr/registration/warped_window.h"

#include <algorithm>
#include <cmath>

namespace mfnr {
namespace {

// Where the four neighbours differ by this much in all, the nearest one keeps the edge sharp.
constexpr int kEdgeContrast = 51;

// The anchor coordinates of a window's `count` columns or rows.
std::array<double, WarpedWindow::kSide> coordinatesAround(int centre, int count) {
  constexpr int kSide = WarpedWindow::kSide;
  std::array<double, kSide> coordinates;
  for (int i = 0; i < kSide; ++i) {
    coordinates[i] = centre + static_cast<double>((i < count - 1 ? i : kSide - 1) - kSide / 2);
  }
  return coordinates;
}

// Into [0, last]; not a number gives 0.
double clampPosition(double position, double last) {
  const double positive = position > 0 ? position : 0;
  return positive < last ? positive : last;
}

// The four frame pixels around each sample, packed so that they can be blended as vectors.
struct Neighbours {
  uint8_t topLeft, topRight, bottomLeft, bottomRight;
};

Neighbours neighboursOf(GrayView frame, int x, int y) {
  const int right = std::min(x + 1, frame.size.width - 1);
  const uint8_t* above = frame.row(y);
  const uint8_t* below = frame.row(std::min(y + 1, frame.size.height - 1));
  return {above[x], above[right], below[x], below[right]};
}

uint8_t blend(Neighbours around, double x, double y) {
  const int a = around.topLeft, b = around.topRight, c = around.bottomLeft, d = around.bottomRight;
  const double left = static_cast<int>(x), top = static_cast<int>(y);
  const double fromLeft = x - left, toRight = left + 1 - x;
  const double fromTop = y - top, toBottom = top + 1 - y;

  // The sum is kept in single precision, its terms in double.
  auto sum = static_cast<float>(toBottom * toRight * a);
  sum = static_cast<float>(sum + toBottom * fromLeft * b);
  sum = static_cast<float>(sum + fromTop * toRight * c);
  sum = static_cast<float>(sum + fromTop * fromLeft * d);
  const int bilinear = static_cast<int>(sum + 0.5);

  const int nearest = fromTop < 0.5 ? (fromLeft < 0.5 ? a : b) : (fromLeft < 0.5 ? c : d);
  const int contrast = std::abs(a - b) + std::abs(a - c) + std::abs(d - c) + std::abs(d - b);
  return static_cast<uint8_t>(contrast >= kEdgeContrast ? nearest : bilinear);
}

}  // namespace

WarpedWindow::WarpedWindow(GrayView frame, const cv::Matx33d& homography, cv::Point centre,
                           cv::Size size)
    : _size(size) {
  _project(homography, centre, frame.size);
  _sample(frame);
}

cv::Point WarpedWindow::sourceOf(cv::Point pixel) const {
  const int i = pixel.y * _size.width + pixel.x;
  return {static_cast<int>(std::lround(_x[i])), static_cast<int>(std::lround(_y[i]))};
}

void WarpedWindow::_project(const cv::Matx33d& homography, cv::Point centre, cv::Size frameSize) {
  const cv::Matx33d h = homography;
  const auto columns = coordinatesAround(centre.x, _size.width);
  const auto rows = coordinatesAround(centre.y, _size.height);
  for (int row = 0; row < _size.height; ++row) {
    for (int column = 0; column < _size.width; ++column) {
      const auto mapped = [&](int k) {
        return h(k, 0) * columns[column] + h(k, 1) * rows[row] + h(k, 2);
      };
      const int i = row * _size.width + column;
      _x[i] = clampPosition(mapped(0) / mapped(2), frameSize.width - 1);
      _y[i] = clampPosition(mapped(1) / mapped(2), frameSize.height - 1);
    }
  }
}

void WarpedWindow::_sample(GrayView frame) {
  const int count = _size.area();
  PerPixel<Neighbours> neighbours;
  for (int i = 0; i < count; ++i) {
    neighbours[i] = neighboursOf(frame, static_cast<int>(_x[i]), static_cast<int>(_y[i]));
  }
  for (int i = 0; i < count; ++i) _pixels[i] = blend(neighbours[i], _x[i], _y[i]);
}

}  // namespace mfnr
