#include <algorithm>
#include <optional>

#include "mfnr/api/handle_value.h"
#include "mfnr/api/nubovisk_mfnr.h"
#include "mfnr/api/planes.h"
#include "mfnr/engine/fusion_driver.h"
#include "mfnr/platform/log.h"
#include "mfnr/platform/stopwatch.h"

using namespace mfnr;

unsigned MfnryPGmb6U2bt(unsigned long handle, const unsigned char* const* srcY,
                        const unsigned char* const* srcVU, unsigned nFrames, unsigned srcStrideY,
                        unsigned srcStrideVU, unsigned width, unsigned height, unsigned char* dstY,
                        unsigned char* dstVU, unsigned dstStrideY, unsigned dstStrideVU,
                        const pexodefs::RoiWindow* validRois, const float* /*frameValues*/,
                        pexodefs::RoiWindow& outRoi, float& blendConfidence,
                        unsigned& nFramesBlended) {
  const MfnrHandle* record = validRecordOf(handle);
  if (!record) return pexodefs::kStatusInvalidHandle;

  const FrameLayout src{width, height, srcStrideY, srcStrideVU};
  const FrameLayout dst{width, height, dstStrideY, dstStrideVU};
  logLine(LogTag::kWrapper, "\n=== Mfnr Process === \n");
  logLayouts(src, dst);
  const bool hasArrays = srcY && srcVU && (validRois || nFrames == 1);
  if (nFrames == 0 || !hasArrays || !src.isSupported() || !dst.isSupported()) {
    return pexodefs::kStatusBadArgument;
  }
  cv::Mat outY = dst.wrapLuma(dstY);
  cv::Mat outVU = dst.wrapChroma(dstVU);
  if (abortRequested(*record, LogTag::kWrapper, __func__)) return pexodefs::kStatusAborted;

  const cv::Rect wholeFrame({}, outY.size());
  RegisteredBurst burst;
  for (unsigned i = 0; i < nFrames; ++i) {
    burst.framesY.push_back(src.wrapLuma(srcY[i]));
    burst.framesVU.push_back(src.wrapChroma(srcVU[i]));
    burst.validRects.push_back(i == 0 ? wholeFrame : toRect(validRois[i]));
  }
  const Stopwatch watch;
  if (abortRequested(*record, LogTag::kWrapper, __func__)) return pexodefs::kStatusAborted;

  const std::optional<FusedRegion> fused = MfnrProcess(*record, burst, outY, outVU);
  // A single frame has nothing to agree with: its confidence of 0 is no failure.
  if (fused && (fused->blendConfidence != 0.0f || nFrames == 1)) {
    outRoi = toRoiWindow(fused->roi);
    nFramesBlended = std::max(nFrames - 1, 1u);
    blendConfidence = fused->blendConfidence / static_cast<float>(nFramesBlended);
  } else {
    logLine(LogTag::kWrapper, "\n High Variance. Setting confidence and #blended to worst case");
    burst.framesY.front().copyTo(outY);
    burst.framesVU.front().copyTo(outVU);
    outRoi = toRoiWindow(wholeFrame);
    nFramesBlended = 1;
    blendConfidence = 0.0f;
  }

  logLine(LogTag::kWrapper,
          "\n Blend Confidence = %f, Expected nFrames to Blend = %d, Actual nFrames Blended = %d",
          blendConfidence, nFrames - 1, nFramesBlended);
  logLine(LogTag::kWrapper, "%s: MFNR Process: %.2f ms\n", __func__, watch.total());
  return pexodefs::kStatusOk;
}
