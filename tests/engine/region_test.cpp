/*
 * Checks the common region of a frame and a list of rectangles, including lists that leave
 * nothing.
 */
#include "mfnr/engine/region.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace mfnr::test {
namespace {

TEST(Region, IsTheEvenIntersectionInTheFramesAspectRatio) {
  // In the second case 3980 columns call for 2985 rows, of which 2984 are taken. Centring them
  // gives top 6 + (2990 - 2984) / 2 = 9, which becomes 8. Odd edges move inwards, so a span from 1
  // to 3 becomes 2 to 2 and is empty.
  const struct {
    cv::Size frame;
    std::vector<cv::Rect> rects;
    cv::Rect region;
  } cases[] = {
      {{4001, 3001}, {}, {0, 0, 4000, 3000}},
      {{4000, 3000}, {{10, 6, 3980, 2990}}, {10, 8, 3980, 2984}},
      {{4000, 3000}, {{37, 0, 3963, 3000}}, {38, 14, 3962, 2972}},
      {{4000, 3000}, {{0, 21, 4000, 2979}}, {14, 22, 3972, 2978}},
      {{4000, 3000}, {{10, -5, 5000, 3001}, {-5, 6, 3995, 4000}}, {10, 8, 3980, 2984}},
      // Ends that do not fit 32 bits.
      {{400, 300}, {{4, 3, INT_MAX, INT_MAX}}, {4, 4, 396, 296}},
      {{400, 300}, {{INT_MIN, INT_MIN, INT_MIN + 400, INT_MIN + 300}}, {}},
      {{400, 300}, {{INT_MAX, 0, INT_MAX, 300}}, {}},
      // Nothing in common, or nothing even.
      {{400, 300}, {{0, 0, 200, 300}, {200, 0, 200, 300}}, {}},
      {{400, 300}, {{100, 100, -50, -50}}, {}},
      {{400, 300}, {{1, 1, 2, 2}}, {}},
      {{3, 3000}, {{1, 0, 2, 10}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(computeGoodRoi(c.frame, c.rects), c.region);
}

}  // namespace
}  // namespace mfnr::test
