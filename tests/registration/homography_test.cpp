/*
 * Tests the scaling of a homography, the limit on how far it may move the image corners, and the
 * rectangle that stays valid after a warp, also for coefficients that are huge or not finite.
 */
#include "mfnr/registration/homography.h"

#include <climits>
#include <cmath>

#include <gmock/gmock.h>

#include "tests/registration/motion_truth.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

const cv::Rect kFrame(0, 0, 1920, 1080);

TEST(Homography, ScalingKeepsTheMotion) {
  const cv::Matx33d h(1.01, 0.02, 3, -0.01, 0.99, -2, 1e-4, -2e-4, 1);
  const cv::Point2d p(120, 45);
  EXPECT_LT(cv::norm(mapPoint(scaleHomography(h, 4), 4 * p) - 4 * mapPoint(h, p)), 1e-9);
}

TEST(Homography, IsGoodWhileNoCornerMovesByTheLimitOfTheLargerSide) {
  EXPECT_THAT(logOf([] { EXPECT_TRUE(isHomographyGood(translation(191, 0), kFrame.size(), 10)); }),
              testing::HasSubstr("as a percentage of image width = 9.95\n"));
  EXPECT_TRUE(isHomographyGood(translation(191, 0), {1080, 1920}, 10));
  // 192 is exactly 10 percent of 1920 and already fails.
  EXPECT_FALSE(isHomographyGood(translation(192, 0), kFrame.size(), 10));
  // The far corner moves by about 173 and 97 pixels, each below 192, but by 198 as a distance.
  EXPECT_FALSE(isHomographyGood(cv::Matx33d::diag({1.09, 1.09, 1}), kFrame.size(), 10));
  EXPECT_FALSE(isHomographyGood(cv::Matx33d::zeros(), kFrame.size(), 10));
}

TEST(Homography, AWildCoefficientIsNeverGoodAndOverflowsNoRectangle) {
  for (const double wild : {double{NAN}, HUGE_VAL, -HUGE_VAL, 1e300, -1e12}) {
    for (int i = 0; i < 9; ++i) {
      cv::Matx33d h = cv::Matx33d::eye();
      h.val[i] = wild;
      EXPECT_FALSE(isHomographyGood(h, kFrame.size(), 10)) << h;
      for (const bool invert : {false, true}) {
        // Held in doubles, so br() cannot wrap round and hide a sum beyond INT_MAX.
        const cv::Rect2d roi = getROIAfterWarp(kFrame, h, invert);
        EXPECT_TRUE(roi.width >= 0 && roi.height >= 0) << h;
        EXPECT_TRUE(roi.br().x <= INT_MAX && roi.br().y <= INT_MAX) << h;
      }
    }
  }
}

TEST(Homography, TheValidRectangleLiesInsideTheMappedCorners) {
  // The far corner is the last pixel, (1919, 1079), and edges are cut towards zero: 2.5 to 1921.5
  // becomes 2 to 1921. In the tilted case the left corners land on x = 0 and 10.79 and the inner
  // one counts, giving 10. A matrix without an inverse returns the frame itself.
  const struct {
    cv::Matx33d homography;
    bool invert;
    cv::Rect expected;
  } cases[] = {
      {cv::Matx33d::eye(), true, {0, 0, 1919, 1079}},
      {translation(3, 0), true, {-3, 0, 1919, 1079}},
      {translation(2.5, -2.5), false, {2, -2, 1919, 1078}},
      {{1, 0.01, 0, -0.01, 1, 0, 0, 0, 1}, false, {10, 0, 1909, 1059}},
      {{-1, 0, 0, 0, 1, 0, 0, 0, 1}, false, {-1919, 0, 1919, 1079}},
      {cv::Matx33d::zeros(), true, kFrame},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getROIAfterWarp(kFrame, c.homography, c.invert), c.expected);
}

}  // namespace
}  // namespace mfnr::test
