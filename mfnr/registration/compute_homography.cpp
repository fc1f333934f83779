/*
 * Estimates one homography by refining a model from coarse to fine. Each level's model predicts
 * where the corners of the next finer level lie, and the pairs tracked there yield a new model.
 * ORB pre-alignment, when it succeeds, supplies the level 0 prediction directly and the coarser
 * levels are skipped. The pairs of level 0 decide the result, which is then scaled to full
 * resolution together with its inliers.
 */
#include "mfnr/registration/compute_homography.h"

#include <bit>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "mfnr/platform/log.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/platform/work_image.h"
#include "mfnr/registration/coarse_motion.h"
#include "mfnr/registration/find_homography.h"
#include "mfnr/registration/grid_tracking.h"
#include "mfnr/registration/homography.h"
#include "mfnr/registration/pyramid.h"

namespace mfnr {
namespace {

constexpr int kMinOrbInliers = 20;
constexpr size_t kMinPairs = 21;    // to fit a homography
constexpr size_t kMinInliers = 21;  // to trust it
constexpr float kMinInlierShare = 0.3f;

// A model for level 0 from ORB features, which are sought on the level that is downscaleFactor
// times smaller again.
std::optional<cv::Matx33d> prealign(const Pyramids& pyramids,
                                    _RefFrameCommonStatsToRegister& refStats) {
  const unsigned factor = pyramids.downscaleFactor;
  // Each level halves the one before, so the factor must be a power of two: 4 selects level 2,
  // whose model is then scaled by 4 to reach level 0.
  const PyramidLevel& level = pyramids.levels[std::countr_zero(factor)];
  // While cached is set, the equalized anchor is reused from refStats, which must therefore belong
  // to this anchor and not to an earlier one.
  if (!refStats.cached) cv::equalizeHist(level.anchor, refStats.equalizedLevel);
  cv::Mat frame;
  cv::equalizeHist(level.frame, frame);

  cv::Matx33d model;
  const int inliers = alignImages(refStats.equalizedLevel, frame, model, refStats);
  if (inliers < kMinOrbInliers) return std::nullopt;
  return scaleHomography(model, factor);
}

std::optional<RobustFit> fitHomography(const PointPairs& pairs, FitMode mode, double threshold) {
  return pairs.size() < kMinPairs ? std::nullopt : findHomography(pairs, mode, threshold);
}

// The model that a level above 0 hands on. Pairs hold absolute positions, so it replaces the one
// that predicted them.
cv::Matx33d fitCoarseModel(int level, const PointPairs& pairs, const cv::Matx33d& current,
                           const HomographyOptions& options) {
  // The prediction survives a failed fit, so a level with too few pairs passes on what it was
  // given.
  if (!options.forceRansac) {
    return (level == 1 ? fitSimilarity(pairs) : fitTranslation(pairs)).value_or(current);
  }
  // Under forced RANSAC, too few pairs reset the model to the identity, whereas a fit that fails
  // on enough pairs keeps the prediction.
  if (pairs.size() < kMinPairs) return cv::Matx33d::eye();
  const auto fit = findHomography(pairs, FitMode::kRansac, options.inlierThreshold);
  return fit ? fit->homography : current;
}

// `initial` is the model that level 0 falls back on.
HomographyEstimate toFullResolution(const std::optional<RobustFit>& fit, const PointPairs& pairs,
                                    const cv::Matx33d& initial, int factor) {
  HomographyEstimate estimate;
  for (size_t i = 0; fit && i < pairs.size(); ++i) {
    if (fit->inlierMask[i]) estimate.inliers.push_back(pairs.anchor[i] * factor);
  }
  // Inliers are collected only from a fit, so a trusted result implies that fit holds a value and
  // may be dereferenced below.
  const bool trusted = estimate.inliers.size() >= kMinInliers;
  estimate.homography = scaleHomography(trusted ? fit->homography : initial, factor);
  // This share is independent of the count above. With 60 pairs and 20 inliers, the 18 needed here
  // are reached but not kMinInliers, so the frame is accepted with the fallback model.
  estimate.acceptedForBlending = static_cast<float>(pairs.size()) * kMinInlierShare <=
                                 static_cast<float>(estimate.inliers.size());
  return estimate;
}

}  // namespace

HomographyEstimate computeHomography(const MfnrRegisterStates& registerStates,
                                     _RefFrameCommonStatsToRegister& refStats, const cv::Mat& refY,
                                     const cv::Mat& srcY, const HomographyOptions& options) {
  Stopwatch stopwatch;
  const Pyramids pyramids = buildPyramids(refY, srcY);
  const double pyramidMs = stopwatch.lap();

  const bool useOrb = registerStates.useOrbPrealignment;
  const auto prealigned = useOrb ? prealign(pyramids, refStats) : std::nullopt;
  const double alignMs = useOrb ? stopwatch.lap() : 0.0;

  const GridSettings grid{options.minCellSize, options.fastThreshold, options.mask,
                          registerStates.useAccurateMode};
  // Sized for level 0, the largest, so one allocation serves the tracking of every level.
  cv::Mat scratch = makeWorkImage(pyramids.levels[0].anchor.size(), CV_8UC1);
  const cv::Matx33d initial = prealigned.value_or(cv::Matx33d::eye());
  cv::Matx33d model = initial;
  // After a successful pre-alignment the loop starts at 0 and its body never runs.
  for (int level = prealigned ? 0 : kPyramidLevels - 1; level > 0; --level) {
    const PointPairs pairs = trackGivenHomography(pyramids.levels[level], model, grid, scratch);
    // Moving to the next finer level doubles pixel distances: a shift of 3 pixels on level 2
    // predicts 6 on level 1.
    model = scaleHomography(fitCoarseModel(level, pairs, model, options), 2.0);
  }

  // Drops the time spent on the coarser levels, so that trackMs covers level 0 alone.
  stopwatch.lap();
  const PointPairs pairs = trackGivenHomography(pyramids.levels[0], model, grid, scratch);
  const double trackMs = stopwatch.lap();

  // Forced RANSAC overrides accurate mode here, though the grid settings above still follow it.
  const bool useMsac = registerStates.useAccurateMode && !options.forceRansac;
  const auto fit = fitHomography(pairs, useMsac ? FitMode::kLocallyOptimizedMsac : FitMode::kRansac,
                                 options.inlierThreshold);
  const double fitMs = pairs.size() >= kMinPairs && !options.forceRansac ? stopwatch.lap() : 0.0;

  // A level that confirms nothing discredits the pre-alignment too, unless RANSAC was forced.
  const cv::Matx33d fallback = fit || options.forceRansac ? initial : cv::Matx33d::eye();
  HomographyEstimate estimate = toFullResolution(fit, pairs, fallback, pyramids.downscaleFactor);
  if (!estimate.acceptedForBlending) {
    logLine(LogTag::kStage, "\t\t%s: Too many outliers found.. Rejecting this frame for blending ",
            __func__);
  }

  const double totalMs = stopwatch.total();
  logLine(LogTag::kStage, "\t\t%s: Downscale, pyramid, equalize: %.2f ms\n", __func__, pyramidMs);
  logLine(LogTag::kStage, "\t\t%s: alignImages: %.2f ms\n", __func__, alignMs);
  logLine(LogTag::kStage, "\t\t%s: trackGivenHomography: %.2f ms\n", __func__, trackMs);
  logLine(LogTag::kStage, "\t\t%s: findHomography: %.2f ms\n", __func__, fitMs);
  logLine(LogTag::kStage, "\n\t\t%s: Total: %.2f ms\n\n", __func__, totalMs);
  return estimate;
}

}  // namespace mfnr
