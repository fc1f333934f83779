#include "mfnr/api/planes.h"

#include <algorithm>

#include "mfnr/platform/log.h"

namespace mfnr {

bool FrameLayout::isSupported() const {
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  const uint64_t lumaBytes = uint64_t{std::max(strideY, width)} * height;
  const uint64_t chromaBytes = uint64_t{strideVU} * (height / 2);
  return width > 0 && height > 0 && lumaBytes < kLimit && chromaBytes < kLimit;
}

// cv::Mat has no read-only form; the drivers take the source planes by const reference.

cv::Mat FrameLayout::wrapLuma(const uint8_t* plane) const {
  return cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(plane), strideY);
}

cv::Mat FrameLayout::wrapChroma(const uint8_t* plane) const {
  return cv::Mat(height / 2, width / 2, CV_8UC2, const_cast<uint8_t*>(plane), strideVU);
}

void logLayouts(const FrameLayout& src, const FrameLayout& dst) {
  logLine(LogTag::kWrapper, "srcStrideY = %d, srcStrideVU = %d, Width x Height = (%d x %d)",
          src.strideY, src.strideVU, src.width, src.height);
  logLine(LogTag::kWrapper, "dstStrideY = %d, dstStrideVU = %d", dst.strideY, dst.strideVU);
}

}  // namespace mfnr
