/*
 * Checks the row functions that shrink by 2 and by 4 against sums taken pixel by pixel. Both tests
 * read their blocks through runSum, which mirrors the columns missing at the right edge. The
 * destination starts with random bytes, so that pixels left unwritten tend to show.
 */
#include "mfnr/resample/scale_down.h"

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

// The sum of `count` pixels of a row from column x on, mirrored at the right edge.
int runSum(const cv::Mat& src, int y, int x, int count) {
  int sum = 0;
  for (int i = x; i < x + count; ++i) {
    sum += src.ptr(y)[cv::borderInterpolate(i, src.cols, cv::BORDER_REFLECT_101)];
  }
  return sum;
}

TEST(ScaleDownRow, By2HalvesTwice) {
  for (const int n : kRowLengths) {
    // Covers a last block that lacks a column, an exact fit, and 5 spare columns that must not
    // count. With 5 columns for 3 outputs, column 5 is mirrored to column 3.
    for (const int srcWidth : {std::max(2 * n - 1, 2), 2 * n, 2 * n + 5}) {
      const cv::Mat src = randomPlane({srcWidth, 2}, CV_8UC1, 1);
      cv::Mat_<uint8_t> expected(1, n), dst = randomPlane({n, 1}, CV_8UC1);
      for (int x = 0; x < n; ++x) {
        expected(x) = (runSum(src, 0, 2 * x, 2) / 2 + runSum(src, 1, 2 * x, 2) / 2 + 1) / 2;
      }
      bcvScaleDownBy2PerRow(src.ptr(0), src.ptr(1), srcWidth, dst.data, n);
      EXPECT_TRUE(sameImage(dst, expected)) << srcWidth << " to " << n;
    }
  }
}

TEST(ScaleDownRow, By4TruncatesTheMean) {
  for (const int n : kRowLengths) {
    // A single output needs at least 3 columns: with 2, column 3 would have to be mirrored twice.
    for (int srcWidth = std::max(4 * n - 3, 3); srcWidth <= 4 * n + 5; ++srcWidth) {
      const cv::Mat src = randomPlane({srcWidth, 4}, CV_8UC1, 1);
      cv::Mat_<uint8_t> expected(1, n), dst = randomPlane({n, 1}, CV_8UC1);
      for (int x = 0; x < n; ++x) {
        int sum = 0;
        for (int y = 0; y < 4; ++y) sum += runSum(src, y, 4 * x, 4);
        expected(x) = sum / 16;
      }
      bcvScaleDownBy4PerRow(src.ptr(0), src.ptr(1), src.ptr(2), src.ptr(3), srcWidth, dst.data, n);
      EXPECT_TRUE(sameImage(dst, expected)) << srcWidth << " to " << n;
    }
  }
}

}  // namespace
}  // namespace mfnr::test
