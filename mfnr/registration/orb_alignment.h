#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace mfnr {

// What the pre-alignment has learnt about the anchor, for reuse with further frames.
struct _RefFrameCommonStatsToRegister {
  bool cached = false;  // the rest is filled
  cv::Mat descriptors;  // 32 bytes for each keypoint
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat equalizedLevel;  // the image they were found in
};

// Pairs each anchor descriptor with the nearest frame descriptor by Hamming distance, and keeps the
// better half of the matches, and 25 more from 100 on, best first. Neither set is empty.
std::vector<cv::DMatch> bestOrbMatches(const cv::Mat& anchorDescriptors,
                                       const cv::Mat& frameDescriptors);

// Fits a homography to the matching ORB features of two small images and returns the number of its
// inliers. If there is none, it returns 0 and leaves `homography` alone.
int alignImages(const cv::Mat& anchor, const cv::Mat& frame, cv::Matx33d& homography,
                _RefFrameCommonStatsToRegister& refStats);

}  // namespace mfnr
