/*
 * Refits a homography to samples of 20 known inliers and scores every fit on all listed pairs at
 * three shrinking thresholds. Each round draws from the same starting inliers, not from the set
 * accepted last, while `bestCost` carries over, so each acceptance must beat the one before it.
 */
#include "mfnr/registration/local_optimization.h"

#include <array>

#include "mfnr/registration/homography_evaluation.h"
#include "mfnr/registration/homography_fit.h"

namespace mfnr {
namespace {

constexpr int kRounds = 3;
constexpr int kSampleSize = 20;
constexpr double kMinInlierShare = 0.8;

// 1.2, 1.1 and 1.0 times the threshold.
std::array<double, 3> tighteningThresholds(double threshold) {
  const double loosest = 1.2 * threshold;
  const double step = 0.1 * threshold;
  return {loosest, loosest - step, loosest - step - step};
}

}  // namespace

std::optional<IndexList> LocalOptimizedMsac(const bcvCorrespondences& all, IndexList inliers,
                                            double threshold, float& bestCost) {
  // 26 inliers give 20.8, so a candidate then needs at least 21.
  const double minCount = kMinInlierShare * static_cast<double>(inliers.size());
  const auto penalty = static_cast<float>(threshold);
  bcvCorrespondences sample = all;
  IndexList found(all.numPts);
  std::optional<IndexList> accepted;
  cv::RNG rng;

  for (int round = 0; round < kRounds; ++round) {
    sample.indices = drawSample(inliers, kSampleSize, rng);
    const cv::Matx33f model = bcvGeomHomographyFitf32(sample);
    for (const double limit : tighteningThresholds(threshold)) {
      // The kernel adds to `cost`, so it has to restart at zero for each limit.
      float cost = 0.0f;
      const size_t count = bcvGeomHomographyEvaluateMsacf32(all, model, static_cast<float>(limit),
                                                            found.data(), penalty, cost);
      if (cost < bestCost && static_cast<double>(count) >= minCount) {
        bestCost = cost;
        accepted.emplace(found.data(), found.data() + count);
      }
    }
  }
  return accepted;
}

}  // namespace mfnr
