#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "camera_service.h"

// Where the demo's frames come from and where they go.

struct Burst {
  cv::Size size;
  std::vector<Frame> frames;
};

// A noisy hand-held burst with a ball rolling through it.
Burst syntheticBurst();

// One frame from each image file, less an odd last row or column.
Burst readBurst(const std::vector<std::string>& paths);

cv::Mat toBgr(const Frame& frame, cv::Size size, cv::Rect region);

// The middle of both pictures, side by side.
cv::Mat beforeAndAfter(const cv::Mat& before, const cv::Mat& after);

void writePicture(const std::string& path, const cv::Mat& bgr);
