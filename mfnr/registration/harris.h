#pragma once

#include <optional>

#include "mfnr/registration/gray_view.h"

namespace mfnr {

// The search reads this far from its point.
constexpr int kHarrisReach = 5;

struct HarrisCorner {
  cv::Point position;
  int response;
};

// The pixel with the strongest Harris response (k = 1/16) among the 5 x 5 around `point`, the first
// in raster order among equals. Nothing if all responses are negative, as along an edge, or if the
// point lies too close to the border.
std::optional<HarrisCorner> bcvLocalHarrisMaxu8(GrayView image, cv::Point point);

}  // namespace mfnr
