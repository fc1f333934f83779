/*
 * Aligns one frame to the anchor: it estimates a homography from the two luma planes, refines it
 * if enough inliers support it, and warps luma and chroma together. A frame that cannot be aligned
 * is copied unwarped and reported as valid throughout, so only an abort returns nothing. The abort
 * flag is polled between the steps and once more after the warp, so the destination may have been
 * written even when nothing is returned.
 */
#include "mfnr/engine/registration_driver.h"

#include <algorithm>

#include "mfnr/platform/log.h"
#include "mfnr/platform/opencv_threads.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/registration/compute_homography.h"
#include "mfnr/registration/homography.h"
#include "mfnr/registration/localize_homography.h"
#include "mfnr/resample/warp.h"

namespace mfnr {
namespace {

constexpr char kName[] = "MfnrRegister";

// Below this the smallest pyramid level has no pixel.
constexpr int kMinSide = 8;
// No hand moves a corner this far within a burst, in percent of the longer side.
constexpr double kMoveLimitPercent = 10.0;
constexpr size_t kMinInliersToRefine = 20;

std::optional<HomographyEstimate> estimateHomography(const MfnrRegisterStates& states,
                                                     const cv::Mat& refY, const cv::Mat& srcY) {
  if (std::min(refY.cols, refY.rows) < kMinSide) return std::nullopt;
  keepStaticOpenCvSerial();  // no other stage reaches its parallel loops
  _RefFrameCommonStatsToRegister refStats;
  return computeHomography(states, refStats, refY, srcY);
}

// The estimate refined at full resolution, else the estimate, whichever is first plausible.
std::optional<cv::Matx33d> chooseHomography(const MfnrRegisterStates& states,
                                            const HomographyEstimate& estimate, const cv::Mat& refY,
                                            const cv::Mat& srcY) {
  const auto isGood = [&](const cv::Matx33d& homography) {
    return isHomographyGood(homography, refY.size(), kMoveLimitPercent);
  };
  // Refinement starts only from a plausible estimate: with 19 inliers the estimate is used as it
  // is, with 20 it is refined. A refinement that fails or is implausible falls back to the
  // estimate, which has already passed.
  if (isGood(estimate.homography) && estimate.inliers.size() >= kMinInliersToRefine) {
    const std::optional<cv::Matx33d> refined = localizeHomography(
        refY, srcY, estimate.homography, estimate.inliers, states.useAccurateMode);
    return refined && isGood(*refined) ? *refined : estimate.homography;
  }
  // Checked again, so that the log's last verdict is always the one that decided.
  if (isGood(estimate.homography)) return estimate.homography;
  return std::nullopt;
}

}  // namespace

std::optional<cv::Rect> MfnrRegister(const MfnrHandle& handle, const cv::Mat& refY,
                                     const cv::Mat& srcY, const cv::Mat& srcVU, cv::Mat& dstY,
                                     cv::Mat& dstVU) {
  const auto aborted = [&] { return abortRequested(handle, LogTag::kDriver, kName); };
  const MfnrRegisterStates& states = handle.registerStates;
  if (aborted()) return std::nullopt;

  Stopwatch watch;
  const std::optional<HomographyEstimate> estimate = estimateHomography(states, refY, srcY);
  const double estimateMs = watch.lap();
  if (aborted()) return std::nullopt;

  // A missing estimate and an implausible one both end up empty here and take the copying branch
  // below.
  const std::optional<cv::Matx33d> homography =
      estimate ? chooseHomography(states, *estimate, refY, srcY) : std::nullopt;
  if (aborted()) return std::nullopt;
  const double refineMs = watch.lap();

  cv::Rect validRect({}, srcY.size());
  if (homography) {
    const cv::Matx33f warp = *homography;
    if (aborted()) return std::nullopt;
    bcvWarpPerspectiveNV21(srcY, srcVU, dstY, dstVU, warp);
    if (aborted()) return std::nullopt;
    // The intersection keeps the rectangle inside the frame: in a frame 1000 wide, a result from
    // 12 to 1012 is cut to 12 to 1000.
    validRect &= getROIAfterWarp(validRect, *homography, /*invert=*/true);
  } else {
    // The destinations must match the source in size and type, or copyTo would allocate new
    // buffers and leave the caller's memory unwritten.
    srcY.copyTo(dstY);
    srcVU.copyTo(dstVU);
  }
  const double warpMs = watch.lap();
  const double totalMs = watch.total();

  logLine(LogTag::kDriver, "\n\t%s: computeHomography %.2f ms\n", kName, estimateMs);
  logLine(LogTag::kDriver, "\t%s: localizeHomography %.2f ms\n", kName, refineMs);
  logLine(LogTag::kDriver, "\t%s: bcvWarpPerspectiveNV21 %.2f ms\n", kName, warpMs);
  logLine(LogTag::kDriver, "\n\t%s: Total %.2f ms\n\n", kName, totalMs);
  return validRect;
}

}  // namespace mfnr
