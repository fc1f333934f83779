#pragma once

#include <cstdint>

namespace mfnr {

// The tunables of the motion masks. Sizes relate to the longer side of the quarter-size images.
struct MfnrDeghostingStates {
  float sigmoidCenter;       // the difference, in grey levels, that counts as half moving
  float sigmoidWidth;        // how softly the differences around it rise from static to moving
  float preBlurBase;         // blur before comparing: a fraction of the side per 4 of noise sigma
  float accumBlurDivisor;    // the side divided by this is the least blur of the accumulator
  uint8_t maskThreshold;     // a blurred accumulator above this is motion
  float maskBlurFraction;    // blur of the finished mask, as a fraction of the side
  bool useMeanCompensation;  // matches each frame's brightness to the anchor's
  bool useBrighteningCurve;  // lifts the shadows before comparing
  float neighbourGain;       // extra sensitivity for the frames next to the anchor
  float lowVarianceFactor;   // local variance below this many noise variances is static
  float highVarianceFactor;  // and from this many on certainly moving
  float decayFactor;         // the share of accumulated motion that carries over to the next frame
};

}  // namespace mfnr
