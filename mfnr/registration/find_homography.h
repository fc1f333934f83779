#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core/matx.hpp>

#include "mfnr/registration/correspondences.h"

namespace mfnr {

enum class FitMode {
  kRansac,                // the sample with the most inliers wins
  kMsac,                  // the sample with the least truncated squared error wins
  kLocallyOptimizedMsac,  // and, given over 100 inliers, is improved from larger samples
};

struct RobustFit {
  cv::Matx33d homography;           // by least squares through the inliers
  std::vector<uint8_t> inlierMask;  // 1 or 0 for each pair
};

// Fits a homography to pairs of which many may be wrong; `threshold` is the squared distance, in
// pixels, below which one counts as an inlier. The same pairs always give the same answer.
std::optional<RobustFit> findHomography(const PointPairs& pairs, FitMode mode, double threshold);

}  // namespace mfnr
