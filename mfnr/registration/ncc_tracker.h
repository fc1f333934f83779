#pragma once

#include <optional>

#include "mfnr/registration/correspondences.h"
#include "mfnr/registration/gray_view.h"
#include "mfnr/registration/ncc_search.h"

// Tracking a point: the 8 x 8 patch around it in the anchor is sought in a window of the frame.
// It fails if the patch leaves the anchor, if the frame holds too little of the window around the
// prediction, or if nothing correlates by at least 0.5.
namespace mfnr {

// Lets a match lie up to 5 pixels from its prediction.
constexpr int kSearchWindowSide = kPatchSide + kMaxSearchSize - 1;

// The top left corner of the patch's best position in a window no smaller than it, if that
// correlates by at least `threshold`. Only square windows of even side give fractions of a pixel.
std::optional<cv::Point2f> matchNCC(GrayView window, const Patch& patch, double threshold);

// Searches the frame as it is.
std::optional<PointPair> trackNCCPerGrid(GrayView anchor, GrayView frame, cv::Point2f point,
                                         cv::Point2f prediction);

// Searches a window resampled through the homography into the anchor's geometry. The frame point
// is a whole pixel.
std::optional<PointPair> trackNCCPerGridWarped(GrayView anchor, GrayView frame, cv::Point2f point,
                                               cv::Point2f prediction,
                                               const cv::Matx33d& homography);

}  // namespace mfnr
