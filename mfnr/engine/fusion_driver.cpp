/*
 * Fuses a registered burst into the client's output planes, inside the region that all frames
 * cover. Several frames pass through motion masks on quarter-size luma, a masked average, a noise
 * estimate of that average and a weight map made from the masks; a single frame is copied instead.
 * Both paths meet at the denoiser, which works in place on the output views that the earlier steps
 * filled. Before the first write an early exit returns nothing; after it the region is returned,
 * because the output already holds the blend or the copy.
 */
#include "mfnr/engine/fusion_driver.h"

#include <algorithm>
#include <span>

#include <opencv2/imgproc.hpp>

#include "mfnr/deghost/averaging_weight.h"
#include "mfnr/deghost/blend.h"
#include "mfnr/deghost/motion_mask.h"
#include "mfnr/dtf/dt_filter.h"
#include "mfnr/engine/denoise_strength.h"
#include "mfnr/engine/noise_estimate.h"
#include "mfnr/engine/region.h"
#include "mfnr/platform/indexing.h"
#include "mfnr/platform/log.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/platform/work_image.h"
#include "mfnr/resample/box_filter.h"
#include "mfnr/resample/resize.h"

namespace mfnr {
namespace {

constexpr char kName[] = "MfnrProcess";

// A burst of high variance is blended only if on average this much of it is static.
constexpr float kMinStaticShare = 0.55f;
// A blend with no more noise than this, in grey levels, is left as it is.
constexpr float kMaxCleanSigma = 2.0f;
constexpr int kDenoiseIterations = 3;
// A single frame is too noisy to guide its own denoising; its mean over this window does.
constexpr int kGuideWindow = 5;

// A single frame only has to suit the filter. A burst is judged by the shorter side of its motion
// images, a quarter of the region rounded up: 1002 by 750 pixels count as 188.
bool isLargeEnough(cv::Size region, size_t frames) {
  if (frames == 1) return BcvDTFilter::canFilter(region);
  const cv::Size quarter = divideRoundingUp(region, 4);
  return std::min(quarter.width, quarter.height) >= kMinMotionImageSide;
}

// Headers over the region of every plane; they share the client's pixels.
struct RegionViews {
  std::vector<cv::Mat> framesY;
  std::vector<cv::Mat> framesVU;
  cv::Mat outY;
  cv::Mat outVU;
};

// The region must have an even position and size, or halving would shift chroma against luma: x 6
// and width 100 become 3 and 50.
RegionViews cutViews(const RegisteredBurst& burst, cv::Mat& outY, cv::Mat& outVU, cv::Rect roi) {
  const cv::Rect roiVU(roi.x / 2, roi.y / 2, roi.width / 2, roi.height / 2);
  RegionViews views{{}, {}, outY(roi), outVU(roiVU)};
  for (const cv::Mat& plane : burst.framesY) views.framesY.push_back(plane(roi));
  for (const cv::Mat& plane : burst.framesVU) views.framesVU.push_back(plane(roiVU));
  return views;
}

MotionMasks computeVectorOfMotionMasks(std::span<const cv::Mat> framesY,
                                       const MfnrDeghostingStates& states) {
  Stopwatch watch;
  const cv::Size quarter = divideRoundingUp(framesY.front().size(), 4);
  std::vector<cv::Mat> quarterY =
      makeStackedImages(quarter.width, std::vector<int>(framesY.size(), quarter.height), CV_8UC1);
  for (size_t i = 0; i < framesY.size(); ++i) {
    bcvResize(framesY[i], quarterY[i], {}, 0.25, 0.25, cv::INTER_AREA, -1);
  }
  const double resizeMs = watch.lap();
  // Measured on the full-size views, since averaging has already smoothed noise out of the small
  // ones. Despite the function's name the result is a sigma, not a variance.
  const float noiseSigma = getNoiseVarianceFromImageSet(framesY);
  const double noiseMs = watch.lap();
  MotionMasks motion = bcvComputeMotionMask(quarterY, /*anchorIndex=*/0, states, noiseSigma);
  const double masksMs = watch.lap();

  logLine(LogTag::kDriver, "\n\t\t%s: bcvResize - downsize by 4: %f ms\n", __func__, resizeMs);
  logLine(LogTag::kDriver, "\t\t%s: getNoiseVarianceFromImageSet: %f ms\n", __func__, noiseMs);
  logLine(LogTag::kDriver, "\t\t%s: bcvComputeMotionMask: %f ms\n\n", __func__, masksMs);
  return motion;
}

// A zero in a mask marks a static pixel, so a mask of 100 pixels with 25 set adds 0.75. The masks
// must not be empty, as each share is divided by the pixel count.
float sumStaticShares(std::span<const cv::Mat> masks) {
  float sum = 0.0f;
  for (const cv::Mat& mask : masks) {
    sum += static_cast<float>(mask.total() - cv::countNonZero(mask)) /
           static_cast<float>(mask.total());
  }
  return sum;
}

void denoise(RegionViews& views, const cv::Mat& guide, const cv::Mat& averagingWeight,
             float noiseSigma, const MfnrDtfStates& states) {
  // The frame count works against the noise: a sigma of 8 gives a factor of 2, which 4 frames
  // halve, so the configured strengths apply unchanged.
  const DenoiseSigmas sigmas =
      denoiseSigmasFor(states, views.outY.size(), views.framesY.size(), noiseSigma);
  BcvDTFilter().filter(guide, views.outY, views.outVU, views.outY, views.outVU, sigmas.luma,
                       sigmas.chroma, averagingWeight, kDenoiseIterations, /*parallel=*/true);
}

// In milliseconds; 0 for a step that a single frame skips.
struct StepTimes {
  double region, masks, blend, noise, weight, denoise;
};

// Reached only by a run that gets to its end; an early return logs no times.
void logTimes(const StepTimes& ms, double totalMs) {
  logLine(LogTag::kDriver, "\n\t%s: Compute Good ROI: %f ms\n", kName, ms.region);
  logLine(LogTag::kDriver, "\t%s: computeVectorOfMotionMasks: %f ms\n", kName, ms.masks);
  logLine(LogTag::kDriver, "\t%s: bcvWeightedAverageUsingMask: %f ms\n", kName, ms.blend);
  logLine(LogTag::kDriver, "\t%s: estimateNoiseSigma: %f ms\n", kName, ms.noise);
  logLine(LogTag::kDriver, "\t%s: bcvComputeMotionAveragingWeight: %f ms\n", kName, ms.weight);
  logLine(LogTag::kDriver, "\t%s: DTF spatial denoising: %f ms\n", kName, ms.denoise);
  logLine(LogTag::kDriver, "\n\t%s: Total: %f ms\n", kName, totalMs);
}

}  // namespace

std::optional<FusedRegion> MfnrProcess(const MfnrHandle& handle, const RegisteredBurst& burst,
                                       cv::Mat& outY, cv::Mat& outVU) {
  const auto aborted = [&] { return abortRequested(handle, LogTag::kDriver, kName); };
  const size_t frames = burst.framesY.size();
  Stopwatch watch;
  StepTimes ms{};

  FusedRegion fused{computeGoodRoi(outY.size(), burst.validRects)};
  // Checked before any view is cut, so that a refused region leaves the output untouched.
  if (aborted() || !isLargeEnough(fused.roi.size(), frames)) return std::nullopt;
  RegionViews views = cutViews(burst, outY, outVU, fused.roi);
  ms.region = watch.lap();

  // A single frame keeps both values: the negative estimate leaves the strengths unscaled, and the
  // weight stays empty.
  float noiseSigma = kNoNoiseEstimate;
  cv::Mat averagingWeight;
  if (frames == 1) {
    views.framesY.front().copyTo(views.outY);
    views.framesVU.front().copyTo(views.outVU);
    watch.lap();  // the copy counts towards the total only
  } else {
    if (aborted()) return std::nullopt;
    const MotionMasks motion = computeVectorOfMotionMasks(views.framesY, handle.deghostingStates);
    if (aborted()) return std::nullopt;
    ms.masks = watch.lap();

    // The anchor's own mask is left out. Shares of 0.9, 0.5 and 0.4 for the three other frames sum
    // to 1.8 and average 0.6, which is enough to blend.
    fused.blendConfidence = sumStaticShares(std::span(motion.masks).subspan(1));
    const float meanStaticShare = fused.blendConfidence / static_cast<float>(frames - 1);
    // Neither high variance nor a small static share stops the blend alone. The output is still
    // unwritten here, so returning nothing is allowed.
    if (motion.highVariance && meanStaticShare < kMinStaticShare) {
      logLine(LogTag::kDriver,
              "\n High variance and low blend confidence detected..Returning anchor");
      return std::nullopt;
    }
    bcvWeightedAverageUsingMask(views.framesY, views.framesVU, motion.masks, views.outY,
                                views.outVU);
    if (aborted()) return fused;
    ms.blend = watch.lap();

    // Compares the frames with their blend, so it must run after the blend and before the denoiser
    // changes outY.
    noiseSigma = estimateNoiseSigma(views.framesY, views.outY);
    if (aborted()) return fused;
    ms.noise = watch.lap();

    averagingWeight = bcvComputeMotionAveragingWeight(motion.masks, noiseSigma,
                                                      handle.dtfStates.motionAveragingFactor);
    if (aborted()) return fused;
    ms.weight = watch.lap();
  }

  // A single frame has no estimate, and the negative placeholder would fail the noise test, so its
  // count lets it through.
  if (frames == 1 || noiseSigma > kMaxCleanSigma) {
    cv::Mat guide = views.outY;
    if (frames == 1) bcvBoxFilter(views.outY, guide, {kGuideWindow, kGuideWindow});
    if (aborted()) return fused;
    denoise(views, guide, averagingWeight, noiseSigma, handle.dtfStates);
  }
  ms.denoise = watch.lap();

  logTimes(ms, watch.total());
  return fused;
}

}  // namespace mfnr
