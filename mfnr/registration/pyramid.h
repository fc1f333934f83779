#pragma once

#include <array>

#include <opencv2/core/mat.hpp>

#include "mfnr/registration/equalization.h"

namespace mfnr {

constexpr int kPyramidLevels = 4;

// The anchor and the frame at one resolution.
struct PyramidLevel {
  cv::Mat anchor;
  cv::Mat frame;
  EqualizationTable lut;  // of the anchor
};

struct Pyramids {
  // Level 0 is this many times smaller than the planes: 1, 2 or 4. With 1 it is the planes.
  int downscaleFactor;
  // Each has half the size of the one before, rounded down.
  std::array<PyramidLevel, kPyramidLevels> levels;
};

// Builds all levels and tables in one pass, on the pool of 8. The planes have one size, of at least
// 8 x 8.
Pyramids buildPyramids(const cv::Mat& refY, const cv::Mat& srcY);

}  // namespace mfnr
