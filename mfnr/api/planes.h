#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "mfnr/api/nubovisk_mfnr.h"

namespace mfnr {

// How a client's frame lies in memory. A stride of 0 means tightly packed rows.
struct FrameLayout {
  unsigned width;
  unsigned height;
  unsigned strideY;
  unsigned strideVU;

  // Whether the frame has pixels, and 32-bit offsets reach all of them.
  bool isSupported() const;

  // Headers over the client's planes. A null plane or a stride shorter than its row raises OpenCV's
  // error.
  cv::Mat wrapLuma(const uint8_t* plane) const;
  cv::Mat wrapChroma(const uint8_t* plane) const;
};

void logLayouts(const FrameLayout& src, const FrameLayout& dst);

inline cv::Rect toRect(const pexodefs::RoiWindow& roi) {
  return {roi.x, roi.y, roi.width, roi.height};
}

inline pexodefs::RoiWindow toRoiWindow(const cv::Rect& rect) {
  return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace mfnr
