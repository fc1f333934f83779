/*
 * Compares bcvBoxFilter with two references: OpenCV's raw window sums scaled in fixed point for
 * odd windows that fit, and cv::blur for views, even or oversized windows and other pixel types.
 * Filtering a view onto itself must bind the view to new memory and leave the parent plane as it
 * was.
 */
#include "mfnr/resample/box_filter.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

struct Window {
  cv::Size size;
  int shift;
  int multiplier;
};

cv::Mat filterByFormula(const cv::Mat& src, const Window& window) {
  cv::Mat sums, result;
  // The clone cuts src loose from any larger matrix, whose pixels OpenCV would otherwise read
  // beyond the edge instead of mirroring.
  cv::boxFilter(src.clone(), sums, CV_32S, window.size, {-1, -1}, false);
  for (int& sum : cv::Mat_<int>(sums.reshape(1))) {
    sum = ((sum >> window.shift) * window.multiplier + 16384) >> 15;
  }
  sums.convertTo(result, CV_8U);
  return result;
}

TEST(BoxFilter, ScalesTheMirroredWindowSumsInFixedPoint) {
  // Each multiplier is 32768 times 2 to the power of the shift, divided by the window area and
  // rounded: 8 * 32768 / 961 = 272.8 gives 273.
  const Window windows[] = {{{1, 1}, 0, 32768}, {{3, 3}, 0, 3641}, {{5, 5}, 0, 1311},
                            {{9, 1}, 0, 3641},  {{1, 9}, 0, 3641}, {{15, 15}, 1, 291},
                            {{31, 31}, 3, 273}};
  for (const Window& window : windows) {
    for (const int channels : {1, 2, 3}) {
      for (const cv::Size extra : {cv::Size(0, 0), {1, 1}, {14, 2}, {70, 45}}) {
        const cv::Mat src = randomPlane(window.size + extra, CV_8UC(channels), 3);
        cv::Mat dst;
        bcvBoxFilter(src, dst, window.size);
        EXPECT_TRUE(sameImage(dst, filterByFormula(src, window))) << window.size << src.size();
      }
    }
  }
}

TEST(BoxFilter, RebindsAViewAndLeavesItsPixels) {
  const cv::Mat original = randomPlane({30, 20}, CV_8UC1);
  const cv::Rect region(3, 4, 20, 4);
  const cv::Mat alone = original(region).clone();
  // One window that fits, two even ones and two that do not fit.
  for (const cv::Size ksize : {cv::Size(3, 3), {4, 3}, {3, 2}, {5, 5}, {21, 3}}) {
    const cv::Mat plane = original.clone();
    cv::Mat view = plane(region), expected;
    bcvBoxFilter(view, view, ksize);
    cv::blur(alone, expected, ksize);
    EXPECT_TRUE(sameImage(view, expected)) << ksize;
    EXPECT_TRUE(sameImage(plane, original)) << ksize;
  }
}

TEST(BoxFilter, OtherTypesGoToOpenCvAndEmptyStaysEmpty) {
  cv::Mat dst, expected;
  for (const int type : {CV_8UC4, CV_16UC1}) {
    const cv::Mat src = randomPlane({20, 10}, type);
    bcvBoxFilter(src, dst, {5, 5});
    cv::blur(src, expected, {5, 5});
    EXPECT_TRUE(sameImage(dst, expected)) << type;
  }
  // dst still holds the previous result here, so the call has to clear it.
  bcvBoxFilter({}, dst, {5, 5});
  EXPECT_TRUE(dst.empty());
}

}  // namespace
}  // namespace mfnr::test
