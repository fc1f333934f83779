#pragma once

#include <opencv2/core.hpp>

namespace mfnr::test {

inline cv::Matx33d translation(double x, double y) { return {1, 0, x, 0, 1, y, 0, 0, 1}; }

// What cv::ROTATE_90_CLOCKWISE does to a square image.
inline cv::Matx33d quarterTurn(int side) { return {0, -1, side - 1.0, 1, 0, 0, 0, 0, 1}; }

inline cv::Point2d mapPoint(const cv::Matx33d& homography, cv::Point2d p) {
  const cv::Vec3d q = homography * cv::Vec3d(p.x, p.y, 1);
  return {q[0] / q[2], q[1] / q[2]};
}

// The mean distance, over a grid on the image, between where two homographies take a point.
inline double meanError(const cv::Matx33d& found, const cv::Matx33d& truth, cv::Size size) {
  constexpr int kSteps = 8;
  double sum = 0;
  for (int y = 0; y <= kSteps; ++y) {
    for (int x = 0; x <= kSteps; ++x) {
      const cv::Point2d p(x * size.width / kSteps, y * size.height / kSteps);
      sum += cv::norm(mapPoint(found, p) - mapPoint(truth, p));
    }
  }
  return sum / ((kSteps + 1) * (kSteps + 1));
}

}  // namespace mfnr::test
