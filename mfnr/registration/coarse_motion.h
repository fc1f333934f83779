#pragma once

#include <optional>

#include <opencv2/core/matx.hpp>

#include "mfnr/registration/correspondences.h"

// The simple models of the small pyramid levels, which have too few pairs for a homography.
namespace mfnr {

// The lower median of the displacements on each axis, in whole pixels. Needs one pair.
std::optional<cv::Matx33d> fitTranslation(const PointPairs& pairs);

// Rotation, uniform scale and translation, fitted robustly. Needs three pairs.
std::optional<cv::Matx33d> fitSimilarity(const PointPairs& pairs);

}  // namespace mfnr
