#pragma once

#include <array>
#include <cstdint>

#include "mfnr/registration/gray_view.h"

namespace mfnr {

constexpr int kPatchSide = 8;
constexpr int kMaxSearchSize = 11;
constexpr int kPerfectScore = 128;

// A template, row after row. Its centre is the pixel (4, 4).
using Patch = std::array<uint8_t, kPatchSide * kPatchSide>;

enum class NccStatus {
  kFound,
  kBadSearchSize,  // not 1 to kMaxSearchSize
  kOutsideImage,   // some position would leave the image
  kNoCorrelation,  // no position correlates positively
  kWeakPatch,      // the energy of the patch is below minVariance
  kWeakMatch,      // that of the best position is not above it
};

struct NccMatch {
  NccStatus status;
  // The rest is set with kFound only.
  cv::Point centre{};
  // kPerfectScore is a correlation of 1. Rounding lets nearly flat blocks exceed it.
  int score = 0;
  // From the centre to the peak of a parabola through the scores; 0 on an axis that has none.
  cv::Point2f subPixel{};
};

// Finds the position, at most searchSize / 2 pixels from `centre` on each axis, at which the patch
// has the greatest normalised cross-correlation with the image; the first in raster order among
// equals. An energy is the sum of the squared deviations of 64 pixels from their mean.
NccMatch bcvNCCPatchOnSquare8x8u8(const Patch& patch, GrayView image, cv::Point centre,
                                  int searchSize, int minVariance = 0);

}  // namespace mfnr
