#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Writes the mean of the first ten frames, each weighted by its motion mask, on the pool of 4. One
// mask pixel weighs 4 x 4 luma pixels and the 2 x 2 chroma pairs that go with them.
//
// The frames have even sides, and the first mask is all 0. The outputs have the frames' sizes and
// types already, and may be views.
void bcvWeightedAverageUsingMask(const std::vector<cv::Mat>& framesY,
                                 const std::vector<cv::Mat>& framesVU,
                                 const std::vector<cv::Mat>& masks, cv::Mat& outY, cv::Mat& outVU);

}  // namespace mfnr
