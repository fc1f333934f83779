#pragma once

#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "mfnr/engine/handle.h"

namespace mfnr {

// Frames of one size in the anchor's geometry, the anchor first, each with its valid rectangle.
struct RegisteredBurst {
  std::vector<cv::Mat> framesY;
  std::vector<cv::Mat> framesVU;
  std::vector<cv::Rect> validRects;
};

struct FusedRegion {
  cv::Rect roi;
  // The sum, over the frames after the anchor, of the share of each that is static.
  float blendConfidence = 0.0f;
};

// Fuses the region that all frames cover, writing through outY and outVU and only inside it.
// Returns nothing, and has written nothing, if the region is too small, if too much of it moved, or
// if the capture was aborted before the blend. A later abort leaves the blend without denoising.
std::optional<FusedRegion> MfnrProcess(const MfnrHandle& handle, const RegisteredBurst& burst,
                                       cv::Mat& outY, cv::Mat& outVU);

}  // namespace mfnr
