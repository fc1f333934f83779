#pragma once

#include <opencv2/core/matx.hpp>

#include "mfnr/registration/correspondences.h"

namespace mfnr {

// The homography with last coefficient 1 that fits the listed pairs best, by linear least squares.
// Fewer than four pairs give all zeros. Pairs that determine none give zeros but for the last 1,
// which maps every point to the origin.
cv::Matx33f bcvGeomHomographyFitf32(const bcvCorrespondences& set);

}  // namespace mfnr
