#include "mfnr/deghost/variance_classes.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/deghost/mask_reference.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

// The thresholds are variances that occur, or lie one step above, so a wrong last bit shows.
void expectClassesOfFormula(const cv::Mat& frame, const cv::Mat& anchor, float gain) {
  const cv::Mat_<float> variance = localVarianceByFormula(frame, anchor);
  const float first = variance(7, 7) * gain;
  const float last = variance(frame.rows - 9, frame.cols - 9) * gain;
  VarianceClassifier classifier(frame.cols);

  for (const auto& [low, high] : {std::pair{first, last},
                                  {std::nextafter(first, INFINITY), std::nextafter(last, INFINITY)},
                                  {last, first}}) {
    cv::Mat classes = cv::Mat::zeros(frame.size(), CV_8UC1);
    cv::Mat kept(frame.size(), CV_8UC1, cv::Scalar(128));
    classifier.start(frame, anchor);
    const int64_t count = classifier.classify({gain, low, high}, classes, kept);

    const cv::Mat expected = classesByFormula(variance, gain, low, high);
    ASSERT_TRUE(sameImage(classes, expected)) << frame.size();
    EXPECT_EQ(count, cv::countNonZero(expected));
    const cv::Rect centres(7, 7, frame.cols - 15, frame.rows - 15);
    EXPECT_TRUE(sameImage(kept(centres), expected(centres) & 128));
  }
}

TEST(VarianceClasses, FollowTheFormula) {
  for (const int windows : kRowLengths) {
    const cv::Size size(15 + windows, 16 + windows % 40);
    expectClassesOfFormula(randomPlane(size, CV_8UC1, 1, 1), randomPlane(size, CV_8UC1, 2, 2),
                           1.3f);
  }
}

// Lone differences, in every column once, which only just lift their windows out of the low class.
TEST(VarianceClasses, NoFaintDifferenceIsDismissed) {
  const cv::Mat anchor = cv::Mat::zeros(16 * 160, 160, CV_8UC1);
  cv::Mat frame = anchor.clone();
  for (int x = 0; x < frame.cols; ++x) frame.at<uint8_t>(16 * x, x) = 30;
  frame.at<uint8_t>(frame.rows - 9, frame.cols - 9) = 30;
  expectClassesOfFormula(frame, anchor, 1.3f);

  frame = 0;
  for (int y = 0; y < frame.rows; y += 15) frame.row(y) = 30;
  expectClassesOfFormula(frame, anchor, 1.3f);
}

// Large, nearly even differences, whose variance is mostly rounding error. In the wide image a
// single row passes 2^24.
TEST(VarianceClasses, RoundLikeTheSinglePrecisionIntegralImage) {
  for (const cv::Size size : {cv::Size(700, 500), {70'000, 17}}) {
    const cv::Mat frame = randomPlane(size, CV_8UC1) | 0xF8;
    ASSERT_GT(cv::sum(frame)[0], 1 << 26);
    expectClassesOfFormula(frame, cv::Mat::zeros(size, CV_8UC1), 1.0f);
  }
}

}  // namespace
}  // namespace mfnr::test
