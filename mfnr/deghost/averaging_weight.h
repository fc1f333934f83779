#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// The map, on the masks' grid, of how well the blend could average: 255 where all its frames went
// in, and lower where motion left few. It falls faster for more noise and for a larger factor.
// Like the blend, it reads the first ten masks only.
cv::Mat bcvComputeMotionAveragingWeight(const std::vector<cv::Mat>& masks, float noiseSigma,
                                        float motionAveragingFactor);

}  // namespace mfnr
