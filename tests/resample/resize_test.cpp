/*
 * Compares bcvResize with a formula for its own averaging steps by 2 and 4, and with cv::resize
 * for the rest. Where a request needs both, the expected image is stepByFormula followed by
 * byOpenCv. Further tests cover sizes derived from factors and destinations that overlap the
 * source.
 */
#include "mfnr/resample/resize.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

struct Conversion {
  int type;
  int depth;
};
constexpr Conversion kOwnConversions[] = {{CV_8UC1, CV_8U}, {CV_8UC1, CV_32F}, {CV_8UC2, CV_8U}};

cv::Mat stepByFormula(const cv::Mat& src, int factor, int depth) {
  // Rounds up, so a partial block still yields a pixel: 7 columns by 4 give 2.
  const cv::Size size((src.cols + factor - 1) / factor, (src.rows + factor - 1) / factor);
  const int channels = src.channels();
  cv::Mat padded, result;
  // The mirrored border completes partial blocks. The clone keeps OpenCV from taking that border
  // out of a larger matrix around src.
  cv::copyMakeBorder(src.clone(), padded, 0, factor, 0, factor, cv::BORDER_REFLECT_101);
  cv::Mat means(size, CV_32FC(channels));
  for (int y = 0; y < size.height; ++y) {
    for (int i = 0; i < size.width * channels; ++i) {
      const int x = i / channels;
      const auto sum = [&](int top, int rows) -> int {
        return cv::sum(padded({factor * x, factor * y + top, factor, rows}))[i % channels];
      };
      float& mean = means.ptr<float>(y)[i];
      mean = static_cast<float>(sum(0, factor)) / (factor * factor);
      if (depth == CV_32F) continue;
      mean = std::floor(mean);
      if (factor == 4) continue;
      // Halving each row sum first loses low bits: sums of 3 and 1 give 1 + 0 = 1. One channel
      // then rounds this up to 1, while two channels round it down to 0, although the true mean is
      // 1.
      const int halves = sum(0, 1) / 2 + sum(1, 1) / 2;
      if (channels == 1) mean = (halves + 1) / 2;
      // Applies to whole groups of 8 pixels that have at least one pixel after them: the first 16
      // of 17, but only the first 8 of 16. The others keep the truncated mean.
      if (channels == 2 && x < (size.width - 1) / 8 * 8) mean = halves / 2;
    }
  }
  means.convertTo(result, depth);
  return result;
}

cv::Mat converted(const cv::Mat& src, int depth) {
  cv::Mat result;
  src.convertTo(result, depth);
  return result;
}

cv::Mat byOpenCv(const cv::Mat& src, cv::Size size, int interpolation = cv::INTER_AREA) {
  cv::Mat result;
  cv::resize(src, result, size, 0, 0, interpolation);
  return result;
}

cv::Mat resized(const cv::Mat& src, cv::Size size, int depth, int interpolation = cv::INTER_AREA) {
  cv::Mat result;
  // The factors of 7 must have no effect, because a size is given.
  bcvResize(src, result, size, 7, 7, interpolation, depth);
  return result;
}

TEST(Resize, EveryStepAveragesMirroredBlocksStraightIntoTheDestination) {
  for (const auto [type, depth] : kOwnConversions) {
    for (const int factor : {2, 4}) {
      for (const int width : kRowLengths) {
        for (int missing = 0; missing < factor; ++missing) {
          const cv::Size size(factor * width - missing, 3 * factor - missing);
          if (size.width <= factor / 2) continue;
          const cv::Mat src = randomPlane(size, type, 3);
          const cv::Mat plane = randomPlane({width, 3}, CV_MAKETYPE(depth, src.channels()), 1);
          // dst shares the memory of plane, so the comparison fails if bcvResize allocates instead
          // of writing in place.
          cv::Mat dst = plane;
          bcvResize(src, dst, {}, 1.0 / factor, 0, cv::INTER_AREA, depth);
          EXPECT_TRUE(sameImage(plane, stepByFormula(src, factor, depth)))
              << size << " by " << factor << ", type " << type << " to depth " << depth;
        }
      }
    }
  }
}

// A step fits if its result is no smaller than the target in either direction: 100 by 4 gives 25,
// enough for 25 by 24 but not for 26 by 25. A source side of 2 is too short for the step by 4, so
// the step by 2 is taken.
TEST(Resize, TakesTheLargestStepThatFitsAndLeavesTheRestToOpenCv) {
  const struct {
    cv::Size from, to;
    int factor;
  } cases[] = {{{100, 100}, {13, 13}, 4}, {{100, 100}, {25, 24}, 4}, {{100, 100}, {26, 25}, 2},
               {{100, 100}, {25, 50}, 2}, {{100, 100}, {25, 51}, 1}, {{100, 100}, {75, 75}, 1},
               {{2, 40}, {1, 10}, 2},     {{40, 2}, {10, 1}, 2}};
  for (const auto [type, depth] : kOwnConversions) {
    for (const auto& [from, to, factor] : cases) {
      const cv::Mat src = randomPlane(from, type);
      const cv::Mat stepped =
          factor == 1 ? converted(src, depth) : stepByFormula(src, factor, depth);
      EXPECT_TRUE(sameImage(resized(src, to, depth), byOpenCv(stepped, to))) << from << to;
    }
  }
}

TEST(Resize, AllOtherRequestsGoToOpenCv) {
  const cv::Mat grey = randomPlane({40, 40}, CV_8UC1);
  const cv::Mat pairs = randomPlane({40, 40}, CV_8UC2);
  const cv::Mat colour = randomPlane({40, 40}, CV_8UC3);
  EXPECT_TRUE(sameImage(resized(grey, {20, 40}, -1), byOpenCv(grey, {20, 40})));
  EXPECT_TRUE(sameImage(resized(grey, {10, 10}, -1, cv::INTER_LINEAR),
                        byOpenCv(grey, {10, 10}, cv::INTER_LINEAR)));
  EXPECT_TRUE(sameImage(resized(colour, {10, 10}, -1), byOpenCv(colour, {10, 10})));
  EXPECT_TRUE(sameImage(resized(pairs, {13, 13}, CV_32F),
                        converted(byOpenCv(converted(pairs, CV_64F), {13, 13}), CV_32F)));
  EXPECT_TRUE(sameImage(resized(grey, {40, 40}, -1), grey));
  EXPECT_TRUE(sameImage(resized(grey, {40, 40}, CV_16U), converted(grey, CV_16U)));
}

TEST(Resize, FactorsRoundTheSizeUpAndNoFactorDoesNothing) {
  const cv::Mat src = randomPlane({100, 50}, CV_8UC1);
  cv::Mat dst;
  // A width of 0 makes the size incomplete, so the height of 9 is ignored and the factors decide:
  // 12.1 rounds up to 13, and 50 * 0.5 is 25.
  bcvResize(src, dst, {0, 9}, 0.121, 0.5, cv::INTER_AREA, -1);
  EXPECT_EQ(dst.size(), cv::Size(13, 25));

  const cv::Mat before = dst.clone();
  for (const double fx : {0.0, -1.0, std::nan("")}) {
    bcvResize(src, dst, {}, fx, 0.5, cv::INTER_AREA, -1);
    EXPECT_TRUE(sameImage(dst, before)) << fx;
  }
  // A height of 0, from a source that is too low for any step.
  EXPECT_THROW(bcvResize(src.row(0), dst, {}, 0.25, -0.25, cv::INTER_AREA, -1), cv::Exception);
}

TEST(Resize, TheDestinationMayBeTheSourceOrItsCorner) {
  cv::Mat image = randomPlane({100, 100}, CV_8UC2);
  const cv::Mat expected = stepByFormula(image, 2, CV_8U);

  const cv::Mat whole = image.clone();
  // Output pixel x of row y is made from columns 2x and 2x + 1 of rows 2y and 2y + 1, so working
  // forwards overwrites only input that is no longer needed.
  cv::Mat corner = whole({0, 0, 50, 50});
  bcvResize(whole, corner, {50, 50}, 0, 0, cv::INTER_AREA, -1);
  EXPECT_TRUE(sameImage(whole({0, 0, 50, 50}), expected));

  // The result has a different size from image, so the old pixels must stay alive while the new
  // ones are written.
  bcvResize(image, image, {50, 50}, 0, 0, cv::INTER_AREA, -1);
  EXPECT_TRUE(sameImage(image, expected));
}

}  // namespace
}  // namespace mfnr::test
