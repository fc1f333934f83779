#pragma once

#include <opencv2/core/mat.hpp>

#include "mfnr/registration/correspondences.h"
#include "mfnr/registration/pyramid.h"

namespace mfnr {

struct GridSettings {
  int minCellSize;    // at least 1
  int fastThreshold;  // the least score of a corner, in equalised grey levels
  cv::Mat mask;       // stretched over the level; a corner on a 0 is not tracked. May be empty.
  bool warped;        // tracks in windows resampled through the model
};

// Cuts the level into about 2000 square cells and tracks the strongest corner of each from where
// the model predicts it, on the pool of 8. The pairs come in the raster order of their cells.
// `scratch` is an 8-bit image no smaller than the level.
PointPairs trackGivenHomography(const PyramidLevel& level, const cv::Matx33d& model,
                                const GridSettings& settings, cv::Mat& scratch);

}  // namespace mfnr
