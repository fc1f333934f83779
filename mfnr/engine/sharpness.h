#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// The energy of the central differences of a luma plane, measured in one band of bandHeight - 1
// rows out of every 32, times `scale` and per pixel. A plane too small for a band scores 0.
double estimateSharpnessScore(const cv::Mat& y, int bandHeight, int scale);

}  // namespace mfnr
