#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Borrowed 8-bit pixels. Unlike a cv::Mat it counts no references, so that eight workers can cut
// thousands of windows out of one image without meeting on its counter.
struct GrayView {
  GrayView(const uint8_t* firstPixel, ptrdiff_t rowStride, cv::Size viewSize)
      : pixels(firstPixel), stride(rowStride), size(viewSize) {}
  GrayView(const cv::Mat& image) : GrayView(image.data, image.step[0], {image.cols, image.rows}) {}

  const uint8_t* row(int y) const { return pixels + y * stride; }
  const uint8_t* at(cv::Point p) const { return row(p.y) + p.x; }

  // The area must lie inside the view.
  GrayView window(cv::Rect area) const { return {at(area.tl()), stride, area.size()}; }

  // Whether the pixels from centre - before to centre + after, on both axes, lie inside the view.
  bool surrounds(cv::Point centre, int before, int after) const {
    return centre.x >= before && centre.x < size.width - after &&  //
           centre.y >= before && centre.y < size.height - after;
  }

  const uint8_t* pixels;
  ptrdiff_t stride;  // bytes
  cv::Size size;
};

}  // namespace mfnr
