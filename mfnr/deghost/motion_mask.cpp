/*
 * Builds a motion mask for each frame of a burst by comparing it with the anchor frame. The
 * detector prepares the anchor once, then walks outward from it, first over the earlier frames and
 * then over the later ones, because its accumulator carries motion from frame to frame and is
 * cleared between the walks. For each frame the variance classes come first, since the streaming
 * pipeline reads them to update the accumulator, from which it makes the mask. The variance map
 * lives through both walks and gives the final verdict on high variance.
 */
#include "mfnr/deghost/motion_mask.h"

#include <algorithm>

#include <opencv2/core.hpp>

#include "mfnr/deghost/blur_sizes.h"
#include "mfnr/deghost/brightening.h"
#include "mfnr/deghost/motion_accumulator.h"
#include "mfnr/deghost/streaming_blur.h"
#include "mfnr/deghost/variance_classes.h"
#include "mfnr/deghost/warp_error.h"
#include "mfnr/platform/log.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/platform/work_image.h"

namespace mfnr {
namespace {

constexpr const char* kStageName = "bcvComputeMotionMask";

float meanOf(const cv::Mat& image) { return static_cast<float>(cv::mean(image)[0]); }

// What one frame's comparison with the anchor adapts to that frame.
struct FrameTuning {
  // The anchor's mean minus the frame's: means of 120 and 112 give 8, so a darker frame has a
  // positive offset.
  float brightnessOffset;
  float gain;       // on differences and variances
  float tolerance;  // on the limits of what is static, in (0.5, 1]
};

struct FrameTimes {
  double tables;
  double firstRows;  // of the integral image, which then streams along with the classes
  double classes;
  double pipeline;
  double total;
};

void logTimes(const FrameTimes& ms) {
  logLine(LogTag::kStage, "\n\t\t%s: absdiff: %.2f ms\n", kStageName, ms.tables);
  logLine(LogTag::kStage, "\t\t%s: integral: %.2f ms\n", kStageName, ms.firstRows);
  logLine(LogTag::kStage, "\t\t%s: NEW_MASK_GENERATION: %.2f ms\n", kStageName, ms.classes);
  logLine(LogTag::kStage, "\t\t%s: OLD bcvComputeMotionMask: %.2f ms\n", kStageName, ms.pipeline);
  logLine(LogTag::kStage, "\n\t\t%s: Total: %.2f ms\n\n", kStageName, ms.total);
  logLine(LogTag::kStage, "\n\t\t%s: Total: fLoopStop  %.2f ms\n\n", kStageName, ms.classes);
}

// Compares one frame after the other with the anchor, and holds what carries over between them.
class MotionDetector {
 public:
  MotionDetector(const cv::Mat& anchor, const MfnrDeghostingStates& states, float noiseSigma);

  // Forgets the motion accumulated so far.
  void startWalk() { _accumulator = 0; }
  // Needs startWalk() first, since the constructor gives the accumulator no value, and frames in
  // order of their distance from the anchor, since each call builds on the motion left by the one
  // before.
  void computeMask(const cv::Mat& frame, bool nextToAnchor, cv::Mat& mask);
  bool sawHighVariance() const;

 private:
  template <unsigned N>
  void _addBrightening(_OperationPipeline<N>& pipeline, const cv::Mat& src, float offset,
                       cv::Mat& dst);
  void _addMaskFromAccumulator(_OperationPipeline<4>& pipeline, int spread, cv::Mat& mask);
  FrameTuning _tuneTo(const cv::Mat& frame, bool nextToAnchor) const;
  VarianceThresholds _varianceThresholds(const FrameTuning& tuning) const;

  // Shares its pixels with the caller's image. Each frame is compared with them, so they must not
  // change while the detector is in use.
  const cv::Mat _anchor;
  const MfnrDeghostingStates _states;
  const float _noiseSigma;
  const float _anchorMean;
  const BlurSizes _blurSizes;
  VarianceClassifier _classifier;

  cv::Mat _anchorBrightened;
  cv::Mat _accumulator;
  cv::Mat _classMap;
  cv::Mat _varianceMap;  // 0 where any frame so far had low variance
  cv::Mat _preBlurRing;
  cv::Mat _accumulatorRing;
  cv::Mat _maskRing;
};

MotionDetector::MotionDetector(const cv::Mat& anchor, const MfnrDeghostingStates& states,
                               float noiseSigma)
    : _anchor(anchor),
      _states(states),
      _noiseSigma(noiseSigma),
      _anchorMean(meanOf(anchor)),
      _blurSizes(anchor.size(), states, noiseSigma),
      _classifier(anchor.cols) {
  const auto planes = makeStackedImages(anchor.cols, std::vector(4, anchor.rows), CV_8UC1);
  _anchorBrightened = planes[0];
  _accumulator = planes[1];
  _classMap = planes[2];
  _varianceMap = planes[3];
  // The classifier does not write the first 7 and last 8 rows and columns, so they stay low for
  // good and the accumulator can only decay there.
  _classMap = kLowVariance;
  // The value only has to differ from 0: pixels are cleared or kept, and in the end the nonzero
  // ones are counted.
  _varianceMap = 128;

  // The accumulator's ring is sized for a count of 0, while computeMask() picks the blur by the
  // real count. No count may therefore give a larger box than 0 does, or the ring has too few
  // rows.
  const auto rings =
      makeStackedImages(anchor.cols,
                        {blurRingRows(_blurSizes.preBlur()),
                         blurRingRows(_blurSizes.accumulator(0)), blurRingRows(_blurSizes.mask())},
                        CV_32SC1);
  _preBlurRing = rings[0];
  _accumulatorRing = rings[1];
  _maskRing = rings[2];

  _OperationPipeline<8> pipeline(kShortJobBatch);
  _addBrightening(pipeline, anchor, 0.0f, _anchorBrightened);
  pipeline.run();
}

template <unsigned N>
void MotionDetector::_addBrightening(_OperationPipeline<N>& pipeline, const cv::Mat& src,
                                     float offset, cv::Mat& dst) {
  pipeline.template addOperation<RowOpLUT>(
      src, generateLutBrightening(_states.useBrighteningCurve, offset), dst);
  // A size of 1 or less means no blur, as addBlur takes boxes from 2 up. One ring serves the
  // anchor and then each frame, because a pipeline is run before the next is built.
  if (_blurSizes.preBlur() > 1) addBlur(pipeline, dst, _blurSizes.preBlur(), _preBlurRing, dst);
}

FrameTuning MotionDetector::_tuneTo(const cv::Mat& frame, bool nextToAnchor) const {
  // A warp error of 0.2 gives a tolerance of 0.9. Poor registration thus lowers the variance
  // limits and the centre of the difference curve, so that less change counts as motion.
  return {
      .brightnessOffset = _states.useMeanCompensation ? _anchorMean - meanOf(frame) : 0.0f,
      .gain = nextToAnchor ? _states.neighbourGain : 1.0f,
      .tolerance = 1.0f - 0.5f * EstimateWarpError(_anchor, frame, _noiseSigma),
  };
}

VarianceThresholds MotionDetector::_varianceThresholds(const FrameTuning& tuning) const {
  // Limits are whole numbers: a sigma of 4, a tolerance of 0.9 and a factor of 2 give 16 * 1.8 =
  // 28.8, cut to 28.
  const auto threshold = [&](float factor) {
    return static_cast<float>(
        truncateSaturated<int>(_noiseSigma * _noiseSigma * (tuning.tolerance * factor)));
  };
  return {tuning.gain, threshold(_states.lowVarianceFactor), threshold(_states.highVarianceFactor)};
}

void MotionDetector::computeMask(const cv::Mat& frame, bool nextToAnchor, cv::Mat& mask) {
  const FrameTuning tuning = _tuneTo(frame, nextToAnchor);
  // Starts after the tuning, so the frame's mean and warp estimate are in none of the times logged
  // here.
  Stopwatch stopwatch;
  FrameTimes times;

  const auto differenceTable = makeDifferenceTable(tuning.tolerance * _states.sigmoidCenter,
                                                   _states.sigmoidWidth, tuning.gain);
  times.tables = stopwatch.lap();

  // Takes in the first 14 rows, from which classify() goes on, so each classify() needs its own
  // start().
  _classifier.start(frame, _anchor);
  times.firstRows = stopwatch.lap();
  const int64_t stirringPixels =
      _classifier.classify(_varianceThresholds(tuning), _classMap, _varianceMap);
  times.classes = stopwatch.lap();

  // The mask's rows hold the brightened frame until the accumulator has taken it in.
  _OperationPipeline<4> pipeline(kShortJobBatch);
  _addBrightening(pipeline, frame, tuning.brightnessOffset, mask);
  pipeline.addOperation<RowOpAbsDiffLut>(_anchorBrightened, mask, differenceTable, _accumulator,
                                         _classMap, _states.decayFactor);
  _addMaskFromAccumulator(pipeline, _blurSizes.accumulator(stirringPixels), mask);
  pipeline.run();
  times.pipeline = stopwatch.lap();

  times.total = stopwatch.total();
  logTimes(times);
}

// Spreads the accumulated motion over its surroundings, decides on each pixel and softens the
// edges.
void MotionDetector::_addMaskFromAccumulator(_OperationPipeline<4>& pipeline, int spread,
                                             cv::Mat& mask) {
  // The blur writes to the mask and leaves the accumulator alone, so the next frame builds on
  // motion that has not been spread.
  if (spread > 1) addBlur(pipeline, _accumulator, spread, _accumulatorRing, mask);
  const cv::Mat& motion = spread > 1 ? mask : _accumulator;
  pipeline.addOperation<RowOpThreshold>(motion, _states.maskThreshold, mask);
  if (_blurSizes.mask() > 1) addBlur(pipeline, mask, _blurSizes.mask(), _maskRing, mask);
}

// True if the pixels that never had low variance, away from the borders, outnumber a band along two
// edges by more than 0.25 % of the image.
bool MotionDetector::sawHighVariance() const {
  constexpr int kBorder = kMinMotionImageSide / 2;
  const cv::Size size = _varianceMap.size();
  const cv::Rect inner(kBorder, kBorder, size.width - 2 * kBorder, size.height - 2 * kBorder);
  const int count = inner.empty() ? 0 : cv::countNonZero(_varianceMap(inner));
  const int band = kBorder * (size.width + size.height - kBorder);
  // At 1000 x 750 the band is 15 * 1735 = 26025 and the limit 1875, so it takes more than 27900
  // pixels. At the smallest size the inner area is empty and the result false.
  return count - band > static_cast<int>(static_cast<float>(size.area()) * 0.25f / 100.0f);
}

}  // namespace

MotionMasks bcvComputeMotionMask(const std::vector<cv::Mat>& frames, unsigned anchorIndex,
                                 const MfnrDeghostingStates& states, float noiseSigma) {
  const Stopwatch stopwatch;
  const cv::Mat& anchor = frames[anchorIndex];
  MotionDetector detector(anchor, states, noiseSigma);

  auto masks = makeStackedImages(anchor.cols, std::vector(frames.size(), anchor.rows), CV_8UC1);
  // The walks start beside the anchor and never reach its own mask.
  masks[anchorIndex] = 0;
  for (const int step : {-1, 1}) {
    detector.startWalk();
    const int first = static_cast<int>(anchorIndex) + step;
    // The index is signed so that the backward walk can step to -1 and end.
    for (int i = first; i >= 0 && i < std::ssize(frames); i += step) {
      detector.computeMask(frames[i], i == first, masks[i]);
    }
  }

  const bool highVariance = detector.sawHighVariance();
  if (highVariance) logLine(LogTag::kStage, "\n %s:  High Variance observed", kStageName);
  logLine(LogTag::kStage, "\n%s: Total: %.2f ms\n", kStageName, stopwatch.total());
  return {std::move(masks), highVariance};
}

}  // namespace mfnr
