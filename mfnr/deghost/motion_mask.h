#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "mfnr/deghost/deghosting_states.h"

namespace mfnr {

inline constexpr int kMinMotionImageSide = 30;

struct MotionMasks {
  // One for each frame, from 0 (static) to 255 (moving); the anchor's is all 0. They are views of
  // one image, whose memory goes with the last of them.
  std::vector<cv::Mat> masks;
  // A notable part of the picture differs from the anchor by more than noise in every frame.
  bool highVariance = false;
};

// Finds what moves against the anchor in a registered burst of quarter-size luma images, all of one
// size and at least kMinMotionImageSide a side. Motion seen in one frame lingers, fading, in the
// masks of the frames further from the anchor.
MotionMasks bcvComputeMotionMask(const std::vector<cv::Mat>& frames, unsigned anchorIndex,
                                 const MfnrDeghostingStates& states, float noiseSigma);

}  // namespace mfnr
