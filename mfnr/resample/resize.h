#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// cv::resize with an output depth, -1 for the source's. A dsize without area stands for the
// source's size times fx and fy, rounded up, and fy = 0 for fx; if fx is not positive either,
// nothing happens.
//
// Shrinking with INTER_AREA starts with a fast step of 4 or 2 where dsize allows one: for CV_8UC1
// on the calling thread, for CV_8UC1 to CV_32F and for CV_8UC2 on the 8-worker pool. A dst that has
// the size and type already keeps its buffer. It may be src; only where a step is taken may it
// also be a view from src's first pixel on.
void bcvResize(const cv::Mat& src, cv::Mat& dst, cv::Size dsize, double fx, double fy,
               int interpolation, int ddepth);

}  // namespace mfnr
