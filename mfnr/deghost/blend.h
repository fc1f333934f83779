#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Writes the mean of the first ten frames, each weighted by its motion mask, on the pool of 4, and
// returns whether those were all. A mask pixel weighs a block of 4 x 4 luma pixels, or of 2 x 2 if
// the masks are half the luma's size, and the chroma pairs that go with it.
//
// The frames have even sides, and the first mask is all 0. An output is created unless it has its
// frames' size and type, and may be a view. A plane without frames is left alone.
bool bcvWeightedAverageUsingMask(const std::vector<cv::Mat>& framesY,
                                 const std::vector<cv::Mat>& framesVU,
                                 const std::vector<cv::Mat>& masks, cv::Mat& outY, cv::Mat& outVU);

}  // namespace mfnr
