#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Headers over a client's planes, for a frame of the given luma size; a stride of 0 means tightly
// packed. A null plane or a stride shorter than its row raises OpenCV's error.
cv::Mat wrapLuma(const uint8_t* plane, unsigned stride, cv::Size frame);
cv::Mat wrapChroma(const uint8_t* plane, unsigned stride, cv::Size frame);

}  // namespace mfnr
