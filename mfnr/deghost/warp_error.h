#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// How badly a frame is registered, in [0, 1): its mean relative difference to the anchor in four
// small blocks near the corners, less what noise explains. The images have at least 24 a side.
float EstimateWarpError(const cv::Mat& anchor, const cv::Mat& frame, float noiseSigma);

}  // namespace mfnr
