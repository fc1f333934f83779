/*
 * Rescales homographies, measures how far one moves an image's corners, and finds the upright
 * rectangle left inside a warped region. The last two map four corner points with OpenCV's
 * perspective transform and reduce the results to one number or one rectangle. The functions share
 * no state.
 */
#include "mfnr/registration/homography.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

#include "mfnr/platform/log.h"
#include "mfnr/platform/saturate.h"

namespace mfnr {
namespace {

// Top left, top right, bottom left, bottom right.
using Corners = std::array<cv::Point2f, 4>;

Corners cornersBetween(cv::Point2f first, cv::Point2f last) {
  return {first, {last.x, first.y}, {first.x, last.y}, last};
}

Corners transformed(const Corners& corners, const cv::Matx33d& homography) {
  Corners result;
  cv::perspectiveTransform(corners, result, homography);
  return result;
}

// In pixels. What is not a number has moved beyond every limit.
double largestCornerMove(const cv::Matx33d& homography, cv::Size size) {
  constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  if (!cv::checkRange(homography)) return kUnbounded;

  const Corners before = cornersBetween({0, 0}, cv::Point(size));
  const Corners after = transformed(before, homography);
  double largest = 0.0;
  for (size_t i = 0; i < before.size(); ++i) {
    const double move = cv::norm(after[i] - before[i]);
    // std::max would drop a NaN here, since comparing with it is false, and a broken mapping would
    // pass as a small move.
    largest = std::isnan(move) ? kUnbounded : std::max(largest, move);
  }
  return largest;
}

// Limited so that the distance between two edges still fits an int.
int toEdge(float position) {
  constexpr int kFarthest = std::numeric_limits<int>::max() / 2;
  return std::clamp(truncateSaturated<int>(position), -kFarthest, kFarthest);
}

}  // namespace

cv::Matx33d scaleHomography(cv::Matx33d homography, double factor) {
  // With a factor of 2, a shift of 3 pixels becomes 6 and a perspective term of 0.001 becomes
  // 0.0005, so w is unchanged at the doubled position.
  homography(0, 2) *= factor;
  homography(1, 2) *= factor;
  homography(2, 0) /= factor;
  homography(2, 1) /= factor;
  return homography;
}

bool isHomographyGood(const cv::Matx33d& homography, cv::Size size, double limitPercent) {
  const auto largerSide = static_cast<float>(std::max(size.width, size.height));
  const double percent = largestCornerMove(homography, size) / largerSide * 100.0;
  logLine(LogTag::kStage,
          "\t\t\t\tMaximum distance points moved as a percentage of image width = %4.2f\n",
          percent);
  // An infinite move fails this comparison whatever the limit, and so does the NaN of 0 / 0 for an
  // empty size.
  return percent < limitPercent;
}

cv::Rect getROIAfterWarp(cv::Rect roi, const cv::Matx33d& homography, bool invert) {
  cv::Matx33d mapping = homography;
  if (invert && cv::invert(homography, mapping, cv::DECOMP_LU) == 0) return roi;

  const auto [topLeft, topRight, bottomLeft, bottomRight] =
      transformed(cornersBetween(roi.tl(), roi.br() - cv::Point(1, 1)), mapping);
  // Each side takes the inner of its two corners: left corners at x = 2 and x = 5 give a left edge
  // of 5.
  const int left = toEdge(std::max(topLeft.x, bottomLeft.x));
  const int right = toEdge(std::min(topRight.x, bottomRight.x));
  const int top = toEdge(std::max(topLeft.y, topRight.y));
  const int bottom = toEdge(std::min(bottomLeft.y, bottomRight.y));
  // This constructor orders the edges, which a mirroring homography swaps.
  return {cv::Point(left, top), cv::Point(right, bottom)};
}

}  // namespace mfnr
