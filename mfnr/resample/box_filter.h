#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// The mean of the window around each pixel, the borders mirrored without repeating the edge. Runs
// on the calling thread.
//
// For 8-bit images of 1 to 3 channels, dst is bound to a new image: it may be src, and the pixels
// it referred to stay as they are. An odd window that fits the image is scaled in fixed point, any
// other by cv::blur. All other types go to cv::blur with its rules for dst.
void bcvBoxFilter(const cv::Mat& src, cv::Mat& dst, cv::Size ksize);

}  // namespace mfnr
