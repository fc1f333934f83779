#include "mfnr/api/planes.h"

namespace mfnr {

// cv::Mat has no read-only form; the drivers take the source planes by const reference.

cv::Mat wrapLuma(const uint8_t* plane, unsigned stride, cv::Size frame) {
  return cv::Mat(frame, CV_8UC1, const_cast<uint8_t*>(plane), stride);
}

cv::Mat wrapChroma(const uint8_t* plane, unsigned stride, cv::Size frame) {
  return cv::Mat(frame / 2, CV_8UC2, const_cast<uint8_t*>(plane), stride);
}

}  // namespace mfnr
