#pragma once

#include <cstdint>

#include <opencv2/core/types.hpp>

#include "mfnr/deghost/deghosting_states.h"

namespace mfnr {

// The sizes of the three box blurs of a motion mask. None exceeds the largest odd size that fits
// the image, and 1 stands for no blur.
class BlurSizes {
 public:
  BlurSizes(cv::Size image, const MfnrDeghostingStates& states, float noiseSigma);

  // Of anchor and frame, before they are compared.
  int preBlur() const { return _limit(_preBlur); }
  // Twice its least size in a still frame, and down to that once 1 % of the pixels stir.
  int accumulator(int64_t stirringPixels) const;
  // Of the finished mask.
  int mask() const { return _limit(_mask); }

 private:
  int _limit(int64_t size) const;

  cv::Size _image;
  int _preBlur;
  int _leastAccumulator;
  int _mask;
};

}  // namespace mfnr
