#pragma once

#include <span>

#include "mfnr/registration/gray_view.h"

// The FAST-9 segment test: a pixel is a corner at threshold t when 9 contiguous pixels of the
// circle of 16 around it are all brighter than it by more than t, or all darker.
namespace mfnr {

constexpr int kFastRadius = 3;

// Lists the corners at least max(border, kFastRadius) pixels inside the image, in raster order,
// until `corners` is full, and returns the part it filled. The threshold is at least 0.
std::span<cv::Point> bcvCornerFast9u8(GrayView image, int threshold, int border,
                                      std::span<cv::Point> corners);

// The largest threshold at which the pixel is a corner: at most 254, negative if there is none.
int score_9(GrayView image, cv::Point pixel);

}  // namespace mfnr
