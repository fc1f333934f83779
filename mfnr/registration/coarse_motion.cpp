#include "mfnr/registration/coarse_motion.h"

#include <algorithm>
#include <vector>

#include <opencv2/calib3d.hpp>

namespace mfnr {
namespace {

constexpr size_t kMinSimilarityPairs = 3;

// The median falls into one of the bins, a pixel wide, that start at the truncated minimum; a
// negative minimum lies just below the first and counts in it.
int medianShift(const PointPairs& pairs, float cv::Point2f::*axis) {
  std::vector<float> shifts(pairs.size());
  for (size_t i = 0; i < shifts.size(); ++i) {
    shifts[i] = pairs.frame[i].*axis - pairs.anchor[i].*axis;
  }
  const int firstBin = static_cast<int>(std::ranges::min(shifts));
  const auto median = shifts.begin() + std::max<ptrdiff_t>(std::ssize(shifts) / 2 - 1, 0);
  std::ranges::nth_element(shifts, median);
  return firstBin + static_cast<int>(*median - static_cast<float>(firstBin));
}

}  // namespace

std::optional<cv::Matx33d> fitTranslation(const PointPairs& pairs) {
  if (pairs.size() == 0) return std::nullopt;
  cv::Matx33d model = cv::Matx33d::eye();
  model(0, 2) = medianShift(pairs, &cv::Point2f::x);
  model(1, 2) = medianShift(pairs, &cv::Point2f::y);
  return model;
}

std::optional<cv::Matx33d> fitSimilarity(const PointPairs& pairs) {
  if (pairs.size() < kMinSimilarityPairs) return std::nullopt;
  const cv::Mat_<double> topRows = cv::estimateAffinePartial2D(pairs.anchor, pairs.frame);
  if (topRows.empty()) return std::nullopt;
  cv::Matx33d model = cv::Matx33d::eye();
  std::copy(topRows.begin(), topRows.end(), model.val);
  return model;
}

}  // namespace mfnr
