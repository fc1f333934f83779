#pragma once

#include <array>
#include <cstdint>

#include "mfnr/registration/gray_view.h"

namespace mfnr {

// The 18 x 18 anchor pixels around a centre, as the frame shows them under a homography.
class WarpedWindow {
 public:
  static constexpr int kSide = 18;

  // A smaller window leaves out the columns and rows just before the last.
  WarpedWindow(GrayView frame, const cv::Matx33d& homography, cv::Point centre, cv::Size size);

  GrayView view() const { return {_pixels.data(), kStride, _size}; }

  // The frame pixel nearest to where a pixel of the window was sampled.
  cv::Point sourceOf(cv::Point pixel) const;

 private:
  // Every window is computed at full size, in rows of whole vectors.
  static constexpr int kStride = 20;
  static constexpr int kCount = kSide * kStride;

  void _project(const cv::Matx33d& homography, cv::Point centre, cv::Size frameSize);
  void _sample(GrayView frame);

  const cv::Size _size;
  std::array<double, kCount> _x;  // within the frame
  std::array<double, kCount> _y;
  std::array<uint8_t, kCount> _pixels;
};

}  // namespace mfnr
