/*
 * Checks a FAST-9 corner detector and a local Harris search against slower references. The
 * detector is compared with OpenCV's, order included, and its score with a sweep over all
 * thresholds. The Harris search must agree with an integer response worked out at the 25 positions
 * around a pixel.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>

#include "mfnr/registration/fast9.h"
#include "mfnr/registration/harris.h"
#include "tests/support/images.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

std::vector<cv::Point> fastCorners(const cv::Mat& image, int threshold, int border = 0,
                                   size_t limit = 10'000) {
  std::vector<cv::Point> corners(limit);
  // The detector fills at most `limit` slots, so the size of what it returns trims the unused
  // ones.
  corners.resize(bcvCornerFast9u8(image, threshold, border, corners).size());
  return corners;
}

std::vector<cv::Point> openCvCorners(const cv::Mat& image, int threshold) {
  std::vector<cv::KeyPoint> keypoints;
  cv::FAST(image, keypoints, threshold, /*nonmaxSuppression=*/false);
  std::vector<cv::Point> corners;
  for (const cv::KeyPoint& keypoint : keypoints) corners.push_back(keypoint.pt);
  return corners;
}

TEST(Fast9, FindsTheCornersOfTheSegmentTestAtEveryWidth) {
  for (const int candidates : kRowLengths) {
    // The test circle has a radius of 3, which leaves `candidates` testable columns in each row.
    const cv::Mat image = randomPlane({candidates + 6, 30}, CV_8UC1, 3);
    for (const int threshold : {0, 30, 110}) {
      EXPECT_EQ(fastCorners(image, threshold), openCvCorners(image, threshold)) << candidates;
    }
  }
}

TEST(Fast9, KeepsToItsBorderAndItsLimit) {
  const cv::Mat image = randomPlane({40, 30}, CV_8UC1);
  std::vector<cv::Point> all = fastCorners(image, 20);
  EXPECT_EQ(fastCorners(image, 20, 0, 7), std::vector(all.begin(), all.begin() + 7));
  std::erase_if(all, [](cv::Point p) { return !p.inside({5, 5, 30, 20}); });
  EXPECT_EQ(fastCorners(image, 20, 5), all);
  // A border of 15 on both sides uses up all 30 rows. In the next check, no difference of 8-bit
  // pixels can exceed 255.
  EXPECT_TRUE(fastCorners(image, 20, 15).empty());
  EXPECT_TRUE(fastCorners(image, 256).empty());
}

TEST(Fast9, TheScoreIsTheLastThresholdThatFindsTheCorner) {
  const cv::Mat image = randomPlane({40, 30}, CV_8UC1, 1);
  cv::Mat_<int> lastThreshold(image.size(), -1);
  for (int threshold = 0; threshold < 256; ++threshold) {
    for (const cv::Point p : fastCorners(image, threshold)) lastThreshold(p) = threshold;
  }
  for (int y = 3; y < image.rows - 3; ++y) {
    for (int x = 3; x < image.cols - 3; ++x) {
      // A pixel that is never found keeps -1, so any lower score is raised to that first.
      ASSERT_EQ(std::max(score_9(image, {x, y}), -1), lastThreshold(y, x));
    }
  }
}

// Weights a 5x5 window by binomials that sum to 256, which the shift by 8 divides out. The right
// shifts round down, so a difference of -3 becomes -2. Gradients stay within -128 to 127, which
// keeps (xx + yy)^2 at 2^30 or less, inside an int.
int harrisResponse(const cv::Mat_<uint8_t>& image, cv::Point centre) {
  constexpr int kWeights[] = {1, 4, 6, 4, 1};
  int xx = 0, yy = 0, xy = 0;
  for (int k = 0; k < 25; ++k) {
    const auto [x, y] = centre + cv::Point(k % 5 - 2, k / 5 - 2);
    const int dx = (image(y, x - 1) - image(y, x + 1)) >> 1;
    const int dy = (image(y - 1, x) - image(y + 1, x)) >> 1;
    const int weight = kWeights[k % 5] * kWeights[k / 5];
    xx += weight * dx * dx;
    yy += weight * dy * dy;
    xy += weight * dx * dy;
  }
  xx >>= 8, yy >>= 8, xy >>= 8;
  return xx * yy - xy * xy - (xx + yy) * (xx + yy) / 16;
}

TEST(Harris, ChoosesTheFirstGreatestResponseThatIsNotNegative) {
  const cv::Size size(36, 30);
  const cv::Mat fullContrast = cv::repeat(
      cv::Mat_<uint8_t>({4, 4}, {0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0}),
      4, 4);
  // Along a straight edge yy and xy are 0 and the response is -xx^2 / 16. At x = 17 and 18 all 25
  // candidates are negative, so nothing may be found.
  cv::Mat edge(size, CV_8UC1, cv::Scalar(20));
  edge.colRange(18, 36) = 60;

  for (const cv::Mat& image :
       {randomPlane(size, CV_8UC1, 3), makeScene(size).y, fullContrast, edge}) {
    for (int y = 0; y < image.rows; ++y) {
      for (int x = 0; x < image.cols; ++x) {
        HarrisCorner best{{}, -1};
        // The margin of 5 is 2 for the search, 2 for the window and 1 for the gradient.
        const bool fits = cv::Point(x, y).inside({5, 5, image.cols - 10, image.rows - 10});
        for (int k = 0; fits && k < 25; ++k) {
          const cv::Point p(x + k % 5 - 2, y + k / 5 - 2);
          // Strictly greater, so ties keep the first position in row order.
          if (harrisResponse(image, p) > best.response) best = {p, harrisResponse(image, p)};
        }
        const HarrisCorner found =
            bcvLocalHarrisMaxu8(image, {x, y}).value_or(HarrisCorner{{}, -1});
        ASSERT_EQ(found.position, best.position) << x << ", " << y;
        ASSERT_EQ(found.response, best.response) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace mfnr::test
