#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// A new continuous image of undefined content. A large one is mapped on huge pages where the system
// offers them, and unmapped with its last header: faulting fresh memory in page by page costs more
// than most kernels spend on it.
cv::Mat makeWorkImage(cv::Size size, int type);

}  // namespace mfnr
