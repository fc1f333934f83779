/*
 * Checks the per-pixel averaging weight against a plain scalar model. weightByFormula works out
 * one pixel from its mask weights, mapByFormula applies it at each position across the stack of
 * masks, and the tests compare whole maps for equality, so the order of the roundings in the model
 * counts.
 */
#include "mfnr/deghost/averaging_weight.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

using Images = std::vector<cv::Mat>;

// Works in 15-bit fixed point up to k, the sum of the squared normalised weights in 1/256, and in
// floating point from there. Four weights of 3 give p = 8193, squares = 8196 and k = 64, so the
// root is 0.5, and with factor 1 the bin is 0 and the value 1, which is capped at 255.
uint8_t weightByFormula(const std::vector<int>& weights, float sigma, float factor) {
  int weightSum = 0;
  for (const int weight : weights) weightSum += weight;
  if (weightSum == 0) return 0;

  const long reciprocal = std::min(std::lrint(32768.0 / weightSum), 32767L);
  long squares = 0;
  for (const int weight : weights) {
    const long p = std::min(weight * reciprocal, 32767L);
    squares = std::min(squares + ((p * p + 16384) >> 15), 32767L);
  }
  const int k = std::min((squares + 64) >> 7, 255L);

  const float n = weights.size();
  const int binWidth = 256.0 / std::max(n * factor, 1.0f);
  // A factor of 300 makes the width truncate to 0, which must not reach the division. Subtracting
  // 1 keeps k = 64 in bin 0 when the width is 64.
  const int bin = binWidth == 0 ? 0 : (k - 1) / binWidth;
  const float root = std::sqrt(k / 256.0);
  const float penalty = bin * double{sigma / n} + 1.0;
  const float value = (1.0 / root) / std::sqrt(n * penalty);
  return std::min(std::lrint(value * 256), 255L);
}

cv::Mat mapByFormula(const Images& masks, float sigma, float factor) {
  cv::Mat_<uint8_t> map(masks[0].size());
  for (int y = 0; y < map.rows; ++y) {
    for (int x = 0; x < map.cols; ++x) {
      std::vector<int> weights;
      for (const cv::Mat& mask : masks) weights.push_back(3 - mask.at<uint8_t>(y, x) / 64);
      map(y, x) = weightByFormula(weights, sigma, factor);
    }
  }
  return map;
}

// Random, but for a static top row.
Images randomMasks(cv::Size size, int count) {
  Images masks;
  for (int i = 0; i < count; ++i) {
    masks.push_back(randomPlane(size, CV_8UC1, i, 1 + i));
    masks.back().row(0) = 0;
  }
  return masks;
}

TEST(AveragingWeight, FallsWithTheNumberOfFramesAveraged) {
  const auto row = [](std::initializer_list<uint8_t> v) { return cv::Mat(cv::Mat(v).t()); };
  const Images masks = {row({0, 0, 0, 192}), row({63, 100, 255, 255}), row({0, 150, 192, 255}),
                        row({0, 200, 255, 255})};
  EXPECT_TRUE(sameImage(bcvComputeMotionAveragingWeight(masks, 2, 1), row({255, 167, 81, 0})));
}

TEST(AveragingWeight, FollowsTheFormula) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  int count = 0;
  for (const int cols : kRowLengths) {
    const Images masks = randomMasks({cols, 20}, 1 + count++ % 10);
    for (const float factor : {-kInfinity, 0.0f, 0.6f, 1.7f, 300.0f}) {
      ASSERT_TRUE(sameImage(bcvComputeMotionAveragingWeight(masks, 3.3f, factor),
                            mapByFormula(masks, 3.3f, factor)))
          << masks.size() << " masks, factor " << factor;
    }
  }
}

TEST(AveragingWeight, MasksOfFramesThatWereNotBlendedDoNotCount) {
  const Images masks = randomMasks({40, 20}, 14);
  // The expected map is built from ten masks, so n is 10 as well, not 14.
  EXPECT_TRUE(sameImage(bcvComputeMotionAveragingWeight(masks, 4, 1.5f),
                        mapByFormula({masks.begin(), masks.begin() + 10}, 4, 1.5f)));
}

}  // namespace
}  // namespace mfnr::test
