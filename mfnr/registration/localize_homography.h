#pragma once

#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Refines a homography on the full-size planes: moves each anchor point onto the strongest corner
// beside it, tracks that into the frame (if `accurate`, in a resampled window) and fits all pairs
// by least squares. Nothing if no point could be tracked. Too few or degenerate pairs give a matrix
// that maps everything to the origin, which isHomographyGood rejects.
std::optional<cv::Matx33d> localizeHomography(const cv::Mat& refY, const cv::Mat& srcY,
                                              const cv::Matx33d& homography,
                                              const std::vector<cv::Point2f>& points,
                                              bool accurate);

}  // namespace mfnr
