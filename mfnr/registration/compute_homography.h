#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "mfnr/registration/orb_alignment.h"
#include "mfnr/registration/register_states.h"

namespace mfnr {

struct HomographyOptions {
  // The least side of a cell of the tracking grid, in pixels of a pyramid level.
  int minCellSize = 10;
  // The least FAST-9 score of a tracked corner.
  int fastThreshold = 30;
  // 8-bit, of any size, stretched over the anchor: corners on a 0 are not tracked. May be empty.
  cv::Mat mask{};
  // The squared distance, in pixels of a level, below which a pair agrees with a homography.
  double inlierThreshold = 1.0;
  // Fits a homography by RANSAC on every level, in place of models that grow with the resolution.
  bool forceRansac = false;
};

struct HomographyEstimate {
  // From the anchor to the frame at full resolution. The identity if too little could be tracked.
  cv::Matx33d homography = cv::Matx33d::eye();
  // The anchor points, at full resolution, that agree with the fit of the finest level.
  std::vector<cv::Point2f> inliers;
  // False if those are under 30 % of the points tracked there.
  bool acceptedForBlending = true;
};

// Estimates the motion between two luma planes of one size, at least 8 x 8, by tracking corners
// through their pyramids from coarse to fine.
HomographyEstimate computeHomography(const MfnrRegisterStates& registerStates,
                                     _RefFrameCommonStatsToRegister& refStats, const cv::Mat& refY,
                                     const cv::Mat& srcY, const HomographyOptions& options = {});

}  // namespace mfnr
