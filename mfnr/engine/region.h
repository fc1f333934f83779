#pragma once

#include <span>

#include <opencv2/core/types.hpp>

namespace mfnr {

// The region of a burst that is fused: what all the rectangles cover of the frame, trimmed to the
// frame's aspect ratio, with even position and size so that it maps exactly onto the chroma plane.
// It is empty if nothing is left. The rectangles may hold any values.
cv::Rect computeGoodRoi(cv::Size frame, std::span<const cv::Rect> validRects);

}  // namespace mfnr
