#include <optional>

#include "mfnr/api/handle_value.h"
#include "mfnr/api/nubovisk_mfnr.h"
#include "mfnr/api/planes.h"
#include "mfnr/engine/registration_driver.h"
#include "mfnr/platform/log.h"

using namespace mfnr;

unsigned MfnriKtXNRGAUM(unsigned long handle, const unsigned char* refY,
                        const unsigned char* /*refVU*/, unsigned refStrideY,
                        unsigned /*refStrideVU*/, const unsigned char* srcY,
                        const unsigned char* srcVU, unsigned srcStrideY, unsigned srcStrideVU,
                        unsigned width, unsigned height, unsigned char* dstY, unsigned char* dstVU,
                        unsigned dstStrideY, unsigned dstStrideVU,
                        const pexodefs::FrameMetaData* /*metaData*/, pexodefs::RoiWindow& validRoi,
                        float& /*frameValue*/) {
  const MfnrHandle* record = validRecordOf(handle);
  if (!record) return pexodefs::kStatusInvalidHandle;

  const FrameLayout ref{width, height, refStrideY, 0};
  const FrameLayout src{width, height, srcStrideY, srcStrideVU};
  const FrameLayout dst{width, height, dstStrideY, dstStrideVU};
  if (!ref.isSupported() || !src.isSupported() || !dst.isSupported()) {
    return pexodefs::kStatusBadArgument;
  }
  const cv::Mat anchorY = ref.wrapLuma(refY);
  const cv::Mat frameY = src.wrapLuma(srcY);
  const cv::Mat frameVU = src.wrapChroma(srcVU);
  cv::Mat outY = dst.wrapLuma(dstY);
  cv::Mat outVU = dst.wrapChroma(dstVU);
  logLayouts(src, dst);
  if (abortRequested(*record, LogTag::kWrapper, __func__)) return pexodefs::kStatusAborted;

  const std::optional<cv::Rect> validRect =
      MfnrRegister(*record, anchorY, frameY, frameVU, outY, outVU);
  // The driver may have stopped for an abort that has been withdrawn since.
  if (abortRequested(*record, LogTag::kWrapper, __func__) || !validRect) {
    return pexodefs::kStatusAborted;
  }
  validRoi = toRoiWindow(*validRect);
  return pexodefs::kStatusOk;
}
