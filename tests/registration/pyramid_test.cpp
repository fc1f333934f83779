/*
 * Compares buildPyramids with a plain reimplementation of its shrinking, and the equalization
 * table with entries worked out by hand. levelsOf first reduces the plane by the overall factor
 * and then derives the four expected levels with shrunk. tableOf turns the pixels of an anchor
 * level into its expected table.
 */
#include "mfnr/registration/pyramid.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

cv::Mat shrunk(const cv::Mat_<uint8_t>& image, int factor) {
  if (factor == 1) return image;
  // The division drops incomplete blocks, so 301 columns shrink by 2 to 150 and nothing has to be
  // mirrored.
  cv::Mat_<uint8_t> small(image.size() / factor);
  for (int y = 0; y < small.rows; ++y) {
    for (int x = 0; x < small.cols; ++x) {
      const auto rowSum = [&](int k) {
        const uint8_t* p = &image(factor * y + k, factor * x);
        return p[0] + p[1] + (factor == 4 ? p[2] + p[3] : 0);
      };
      // Halving twice differs from the plain mean: row sums of 3 and 0 give (1 + 0 + 1) / 2 = 1,
      // where 3 / 4 would give 0.
      small(y, x) = factor == 2 ? (rowSum(0) / 2 + rowSum(1) / 2 + 1) / 2
                                : (rowSum(0) + rowSum(1) + rowSum(2) + rowSum(3)) / 16;
    }
  }
  return small;
}

std::array<cv::Mat, 4> levelsOf(const cv::Mat& plane, int factor) {
  const cv::Mat base = shrunk(plane, factor);
  return {base, shrunk(base, 2), shrunk(base, 4), shrunk(shrunk(base, 2), 4)};
}

EqualizationTable tableOf(const std::vector<uint8_t>& pixels) {
  RowHistogram histogram;
  histogram.count(0, pixels);
  return histogram.equalizationTable();
}

TEST(Pyramid, HoldsTheShrunkPlanesAndTheTableOfEachAnchorLevel) {
  // The shorter side decides the factor: 300 still gives 1, 301 and 1199 give 2, and 1200 gives 4.
  const std::pair<cv::Size, int> cases[] = {{{8, 8}, 1},     {{15, 333}, 1},    {{411, 300}, 1},
                                            {{301, 307}, 2}, {{1203, 1199}, 2}, {{1200, 1231}, 4}};
  for (const auto& [size, factor] : cases) {
    SCOPED_TRACE(size);
    const cv::Mat anchor = randomPlane(size, CV_8UC1, 3), frame = randomPlane(size, CV_8UC1, 1, 77);
    const Pyramids pyramids = buildPyramids(anchor, frame);
    ASSERT_EQ(pyramids.downscaleFactor, factor);
    // Without downscaling, level 0 shares the caller's pixels instead of copying them.
    EXPECT_EQ(pyramids.levels[0].anchor.data == anchor.data, factor == 1);

    const auto anchors = levelsOf(anchor, factor), frames = levelsOf(frame, factor);
    for (int i = 0; i < kPyramidLevels; ++i) {
      EXPECT_TRUE(sameImage(pyramids.levels[i].anchor, anchors[i])) << i;
      EXPECT_TRUE(sameImage(pyramids.levels[i].frame, frames[i])) << i;
      // Reshaping to a single row needs continuous memory, which clone provides.
      EXPECT_EQ(pyramids.levels[i].lut, tableOf(anchors[i].clone().reshape(1, 1))) << i;
    }
  }
}

TEST(Equalization, AnEntryIsTheRoundedShareAtOrBelowItButBlackIsTruncated) {
  const auto expectEntries = [](const std::vector<uint8_t>& pixels,
                                std::initializer_list<std::pair<int, int>> entries) {
    for (const auto& [value, entry] : entries) EXPECT_EQ(tableOf(pixels)[value], entry) << value;
  };
  expectEntries({0, 0, 0}, {{0, 255}, {255, 255}});
  // One black pixel in ten is a share of 25.5, cut to 25 for entry 0 but rounded to 26 for the
  // entries above it.
  expectEntries({0, 255, 255, 255, 255, 255, 255, 255, 255, 255},
                {{0, 25}, {1, 26}, {254, 26}, {255, 255}});
  expectEntries({50, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                {{49, 0}, {50, 26}, {99, 26}, {100, 255}});
}

}  // namespace
}  // namespace mfnr::test
