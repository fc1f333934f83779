/*
 * Sends the anchor points through four timed steps: a move to a nearby corner, a prediction
 * through the incoming homography, a correlation search in the frame and a least squares fit.
 * Corners and predictions are parallel lists that share an index, and both can be shorter than the
 * input because points without a corner drop out first. The incoming homography only guides the
 * search; the result is fitted to the tracked pairs alone.
 */
#include "mfnr/registration/localize_homography.h"

#include <hwy/cache_control.h>
#include <opencv2/core.hpp>

#include "mfnr/platform/log.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/registration/harris.h"
#include "mfnr/registration/homography_fit.h"
#include "mfnr/registration/ncc_tracker.h"

namespace mfnr {
namespace {

using Points = std::vector<cv::Point2f>;

// Every row of every window is a cache miss, so windows are requested this many points ahead.
constexpr size_t kLookAhead = 2;

cv::Point truncated(cv::Point2f p) {
  return {truncateSaturated<int>(p.x), truncateSaturated<int>(p.y)};
}

// Inlined, or the compiler drops the call as having no effect.
HWY_INLINE void prefetchAround(GrayView image, cv::Point2f point, int reach) {
  const cv::Point centre = truncated(point);
  // Keeps the row addresses below inside the image. A window that crosses the border just goes
  // without the hint.
  if (!image.surrounds(centre, reach, reach)) return;
  for (int y = centre.y - reach; y <= centre.y + reach; ++y) {
    // Both ends are requested because a row may straddle two cache lines.
    hwy::Prefetch(image.row(y) + centre.x - reach);
    hwy::Prefetch(image.row(y) + centre.x + reach);
  }
}

Points nearestCorners(GrayView anchor, const Points& points) {
  Points corners;
  for (size_t i = 0; i < points.size(); ++i) {
    // With five points, step 0 requests the window of point 2, and steps 3 and 4 request nothing.
    if (i + kLookAhead < points.size())
      prefetchAround(anchor, points[i + kLookAhead], kHarrisReach);
    if (const auto corner = bcvLocalHarrisMaxu8(anchor, truncated(points[i]))) {
      corners.emplace_back(corner->position);
    }
  }
  return corners;
}

PointPairs track(GrayView anchor, GrayView frame, const Points& corners, const Points& predictions,
                 const cv::Matx33d& homography, bool accurate) {
  PointPairs pairs;
  for (size_t i = 0; i < corners.size(); ++i) {
    if (const size_t ahead = i + kLookAhead; ahead < corners.size()) {
      prefetchAround(anchor, corners[ahead], kPatchSide / 2);
      prefetchAround(frame, predictions[ahead], kSearchWindowSide / 2);
    }
    // Only the warped tracker needs the homography itself; the plain one relies on the prediction
    // alone.
    const auto pair =
        accurate ? trackNCCPerGridWarped(anchor, frame, corners[i], predictions[i], homography)
                 : trackNCCPerGrid(anchor, frame, corners[i], predictions[i]);
    if (pair) pairs.add(*pair);
  }
  return pairs;
}

}  // namespace

std::optional<cv::Matx33d> localizeHomography(const cv::Mat& refY, const cv::Mat& srcY,
                                              const cv::Matx33d& homography, const Points& points,
                                              bool accurate) {
  Stopwatch stopwatch;
  const Points corners = nearestCorners(refY, points);
  if (corners.empty()) return std::nullopt;
  const double harrisMs = stopwatch.lap();

  Points predictions;
  cv::perspectiveTransform(corners, predictions, homography);
  const double predictMs = stopwatch.lap();

  const PointPairs pairs = track(refY, srcY, corners, predictions, homography, accurate);
  // One to three pairs still go on to the fit, which answers them with an all-zero matrix rather
  // than with nothing.
  if (pairs.size() == 0) return std::nullopt;
  const double trackMs = stopwatch.lap();

  const cv::Matx33d refined = bcvGeomHomographyFitf32({pairs, allIndices(pairs.size())});
  const double fitMs = stopwatch.lap();

  // Read before the first log line, so that the time spent on logging is not counted.
  const double totalMs = stopwatch.total();
  logLine(LogTag::kStage, "\n\t\t%s: bcvLocalHarrisMaxu8: %.2f ms\n", __func__, harrisMs);
  logLine(LogTag::kStage, "\t\t%s: perspectiveTransform: %.2f ms\n", __func__, predictMs);
  logLine(LogTag::kStage, "\t\t%s: trackNCCWarped: %.2f ms\n", __func__, trackMs);
  logLine(LogTag::kStage, "\t\t%s: bcvGeomHomographyFitf32: %.2f ms\n", __func__, fitMs);
  logLine(LogTag::kStage, "\n\t\t%s: Total: %.2f ms\n\n", __func__, totalMs);
  return refined;
}

}  // namespace mfnr
