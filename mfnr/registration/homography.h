#pragma once

#include <opencv2/core/types.hpp>

// A homography takes a pixel position of the anchor to its position in the frame.
namespace mfnr {

// The same motion in images `factor` times as large.
cv::Matx33d scaleHomography(cv::Matx33d homography, double factor);

// Whether the homography is finite and moves every corner of the image by less than `limitPercent`
// of its larger side. Logs the largest move.
bool isHomographyGood(const cv::Matx33d& homography, cv::Size size, double limitPercent);

// The upright rectangle inside the images of the four corner pixels of `roi`, under the homography
// or its inverse; `roi` itself if there is no inverse. It ends on the last corner pixels, not after
// them, so the identity takes one column and one row off. Its edges saturate at about +-2^30.
cv::Rect getROIAfterWarp(cv::Rect roi, const cv::Matx33d& homography, bool invert);

}  // namespace mfnr
