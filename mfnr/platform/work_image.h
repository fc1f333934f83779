#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// A new continuous image of undefined content. A large one is mapped on huge pages where the system
// offers them, and unmapped with its last header: faulting fresh memory in page by page costs more
// than most kernels spend on it.
cv::Mat makeWorkImage(cv::Size size, int type);

// Images of one width and the given heights, cut from a single work image. No two rows share a
// cache line.
std::vector<cv::Mat> makeStackedImages(int cols, const std::vector<int>& heights, int type);

}  // namespace mfnr
