#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Has the system supply the pages of a new, continuous CV_8UC1 image, on all workers of the pool of
// 4 at once. Left to a chain, each huge page is cleared by one worker while the others wait for its
// row. The content stays undefined.
void faultInOnPool(cv::Mat& image);

}  // namespace mfnr
