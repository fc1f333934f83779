/*
 * Compares the sharpness score with one computed from matrix norms.
 */
#include "mfnr/engine/sharpness.h"

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

// Sums squared central differences over bands of 15 rows that start 32 rows apart. A band also
// needs the row above and the row below it, so 17 rows give a score of 0 and 18 give one band.
double scoreByNorms(const cv::Mat& y) {
  double sum = 0;
  for (int top = 1; top + 16 < y.rows; top += 32) {
    const auto band = [&](int dx, int dy) { return y(cv::Rect(1 + dx, top + dy, y.cols - 2, 15)); };
    const double horizontal = cv::norm(band(-1, 0), band(1, 0));
    const double vertical = cv::norm(band(0, -1), band(0, 1));
    sum += horizontal * horizontal + vertical * vertical;
  }
  return sum * 160 / 15 / y.cols / y.rows;
}

TEST(Sharpness, IsTheEnergyOfTheCentralDifferencesInBands) {
  for (const cv::Size size : {cv::Size(3, 18), {40, 17}, {35, 49}, {66, 50}, {131, 200}}) {
    const cv::Mat y = randomPlane(size, CV_8UC1, 3);
    EXPECT_EQ(estimateSharpnessScore(y, 16, 160), scoreByNorms(y)) << size;
  }
  EXPECT_EQ(estimateSharpnessScore(randomPlane({2, 40}, CV_8UC1), 16, 160), 0.0);
}

TEST(Sharpness, AVeryWideRowAtFullContrastDoesNotOverflow) {
  // Every horizontal difference is 255 in size, so one row adds up to 79,998 * 65,025, about 5.2
  // billion, which is more than 32 bits hold.
  const cv::Mat y = cv::repeat(cv::Mat_<uint8_t>({1, 4}, {0, 0, 255, 255}), 18, 20'000);
  EXPECT_EQ(estimateSharpnessScore(y, 16, 160), scoreByNorms(y));
}

}  // namespace
}  // namespace mfnr::test
