#pragma once

#include <optional>

#include <opencv2/core/mat.hpp>

#include "mfnr/engine/handle.h"

namespace mfnr {

// Brings a frame into the anchor's geometry, writing through dstY and dstVU, which have the frame's
// size. A frame without a plausible homography is copied as it is.
// Returns the rectangle that holds valid pixels, or nothing if the capture was aborted.
std::optional<cv::Rect> MfnrRegister(const MfnrHandle& handle, const cv::Mat& refY,
                                     const cv::Mat& srcY, const cv::Mat& srcVU, cv::Mat& dstY,
                                     cv::Mat& dstVU);

}  // namespace mfnr
