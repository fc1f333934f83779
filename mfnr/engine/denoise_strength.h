#pragma once

#include <opencv2/core/types.hpp>

#include "mfnr/dtf/dt_filter.h"
#include "mfnr/engine/handle.h"

namespace mfnr {

struct DenoiseSigmas {
  BcvDTFilter::Sigmas luma;
  BcvDTFilter::Sigmas chroma;
};

// How far the denoiser reaches in a region of the given luma size: further with the configured
// strengths and the frames' noise, less far the more frames were averaged. A sigma can come out
// below 1, which the filter takes as 1.
DenoiseSigmas denoiseSigmasFor(const MfnrDtfStates& states, cv::Size region, size_t frames,
                               float noiseSigma);

}  // namespace mfnr
