#include "mfnr/engine/noise_estimate.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

// A view whose samples differ from 100 by the given amounts in turn, up and down. The pixels that
// are not sampled are random.
cv::Mat differingBy(const std::vector<int>& differences, cv::Size size = {141, 13}) {
  cv::Mat view = randomPlane(size, CV_8UC1, 3, differences.back());
  int sample = 0;
  for (int y = 0; y < view.rows; y += 4) {
    for (int x = 0; x < view.cols; x += 4, ++sample) {
      const int difference = differences[sample % differences.size()];
      view.at<uint8_t>(y, x) = 100 + (sample % 3 ? difference : -difference);
    }
  }
  return view;
}

TEST(NoiseEstimate, ABurstIsMeasuredOnItsLowerHalfThenMoreThenAssumed) {
  const auto against = [](const std::vector<int>& differences) {
    return getNoiseVarianceFromImageSet(std::vector{differingBy({0}), differingBy(differences)});
  };
  EXPECT_FLOAT_EQ(against({0, 1, 2, 3}), std::sqrt(4.025f));
  EXPECT_FLOAT_EQ(against({0, 1, 90, 100}), std::sqrt(4.025f));
  EXPECT_FLOAT_EQ(against({0, 2}), std::sqrt(7.56f));
  EXPECT_EQ(against({0}), 5.0f);
  EXPECT_EQ(getNoiseVarianceFromImageSet(std::vector{differingBy({0})}), -1.0f);
}

TEST(NoiseEstimate, TheMedianViewCountsAndOnlyTheBlendIsComparedWithTheAnchor) {
  const std::vector views{differingBy({0}), differingBy({9}), differingBy({2}), differingBy({4})};
  EXPECT_FLOAT_EQ(getNoiseVarianceFromImageSet(views), std::sqrt(0.5f * 4 * 4 * 16.1f));
  // Against 100 the views differ by 0, 9, 2 and 4; the upper median is 4.
  EXPECT_FLOAT_EQ(estimateNoiseSigma(views, views[0]), std::sqrt(0.8f * 4 * 4 * 6.3f));
  EXPECT_FLOAT_EQ(estimateNoiseSigma(std::span(views).first(3), views[0]),
                  std::sqrt(0.8f * 2 * 2 * 6.3f));
  EXPECT_EQ(estimateNoiseSigma(std::span(views).first(1), views[0]), 0.0f);
}

}  // namespace
}  // namespace mfnr::test
