#pragma once

#include <array>
#include <cstdint>

#include "mfnr/registration/gray_view.h"

namespace mfnr {

// The 18 x 18 anchor pixels around a centre, as the frame shows them under a homography.
class WarpedWindow {
 public:
  static constexpr int kSide = 18;

  // A smaller window drops the columns and rows just before the last.
  WarpedWindow(GrayView frame, const cv::Matx33d& homography, cv::Point centre, cv::Size size);

  GrayView view() const { return {_pixels.data(), _size.width, _size}; }

  // The frame pixel nearest to where a pixel of the window was sampled.
  cv::Point sourceOf(cv::Point pixel) const;

 private:
  void _project(const cv::Matx33d& homography, cv::Point centre, cv::Size frameSize);
  void _sample(GrayView frame);

  template <typename T>
  using PerPixel = std::array<T, kSide * kSide>;

  const cv::Size _size;
  PerPixel<double> _x;  // positions within the frame
  PerPixel<double> _y;
  PerPixel<uint8_t> _pixels;
};

}  // namespace mfnr
