#include "mfnr/engine/denoise_strength.h"

#include <algorithm>
#include <cmath>

namespace mfnr {
namespace {

// At a strength of 1: the spatial sigma as a fraction of the plane's longer side, and the range
// sigma in grey levels.
constexpr double kLumaReach = 0.006;
constexpr double kChromaReach = 0.002;
constexpr float kRangeSigma = 6.0f;

// Nothing else cleans a single frame, so there this replaces strengths that were left at 0.
constexpr float kSingleFrameStrength = 0.375f;

float strengthScale(size_t frames, float noiseSigma) {
  const float noise = noiseSigma > 0.0f ? std::clamp(noiseSigma * 0.25f, 1.0f / 3.0f, 3.0f) : 1.0f;
  return static_cast<float>(noise / std::sqrt(static_cast<double>(frames)));
}

BcvDTFilter::Sigmas sigmasFor(cv::Size plane, double reach, float strength) {
  return {.spatial = static_cast<float>(std::max(plane.width, plane.height) * reach * strength),
          .range = strength * kRangeSigma};
}

}  // namespace

DenoiseSigmas denoiseSigmasFor(const MfnrDtfStates& states, cv::Size region, size_t frames,
                               float noiseSigma) {
  float luma = states.lumaDenoiseStrength;
  float chroma = states.chromaDenoiseStrength;
  if (frames == 1 && (luma == 0.0f || chroma == 0.0f)) luma = chroma = kSingleFrameStrength;

  const float scale = strengthScale(frames, noiseSigma);
  return {.luma = sigmasFor(region, kLumaReach, luma * scale),
          .chroma = sigmasFor(region / 2, kChromaReach, chroma * scale)};
}

}  // namespace mfnr
