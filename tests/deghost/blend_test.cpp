/*
 * Compares the mask-weighted blend of luma and interleaved chroma planes with a byte-by-byte
 * model. MaskedBurst supplies random frames with matching masks, blendByFormula computes the
 * expected plane, and the tests vary size, frame count and mask scale, leave out one plane, and
 * write into views of larger images.
 */
#include "mfnr/deghost/blend.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

using Images = std::vector<cv::Mat>;

cv::Mat blendByFormula(const Images& frames, const Images& masks, int block) {
  // x counts bytes, so in two-channel chroma a block of 4 spans two pixels, and two rows go with
  // them. That is the same picture area as 4 x 4 luma pixels.
  const int rowsPerMaskRow = block / frames[0].channels();
  cv::Mat out(frames[0].size(), frames[0].type());
  for (int y = 0; y < out.rows; ++y) {
    for (int x = 0; x < out.cols * out.channels(); ++x) {
      int sum = 0;
      int weightSum = 0;
      for (size_t i = 0; i < std::min<size_t>(frames.size(), 10); ++i) {
        const int weight = 3 - masks[i].at<uint8_t>(y / rowsPerMaskRow, x / block) / 64;
        sum += weight * frames[i].ptr(y)[x];
        weightSum += weight;
      }
      // Scales by a rounded 15-bit reciprocal. For a weight sum of 9 that is 3641, and nine times
      // 255 comes back as 255. The weight sum must not be 0.
      out.ptr(y)[x] = (sum * std::lround(32768.0 / weightSum) + 16384) >> 15;
    }
  }
  return out;
}

struct MaskedBurst {
  MaskedBurst(cv::Size size, int frames, int block = 4) {
    for (int i = 0; i < frames; ++i) {
      y.push_back(randomPlane(size, CV_8UC1, i, 100 + i));
      vu.push_back(randomPlane(size / 2, CV_8UC2, i, 200 + i));
      // Rounds up, so that a partial block at the edge still has a mask pixel: 22 rows in blocks
      // of 4 need 6.
      masks.push_back(
          randomPlane((size + cv::Size(block - 1, block - 1)) / block, CV_8UC1, i, 300 + i));
    }
    // Gives the first frame weight 3 everywhere, which keeps the weight sum above 0.
    masks[0] = 0;
  }

  Images y, vu, masks;
};

TEST(Blend, IsTheWeightedMeanOfTheFirstTenFrames) {
  for (const int pairs : kRowLengths) {
    for (const auto& [height, frames] : {std::pair{2, 2}, {4, 1}, {6, 3}, {44, 10}, {46, 12}}) {
      const cv::Size size(2 * pairs, height);
      const MaskedBurst burst(size, frames);
      cv::Mat outY = randomPlane(size, CV_8UC1, 3);
      cv::Mat outVU = randomPlane(size / 2, CV_8UC2, 1);
      EXPECT_EQ(bcvWeightedAverageUsingMask(burst.y, burst.vu, burst.masks, outY, outVU),
                frames <= 10);
      ASSERT_TRUE(sameImage(outY, blendByFormula(burst.y, burst.masks, 4))) << size;
      ASSERT_TRUE(sameImage(outVU, blendByFormula(burst.vu, burst.masks, 4))) << size;
    }
  }
}

TEST(Blend, TakesHalfSizeMasksAndEitherPlaneAlone) {
  const MaskedBurst half({70, 22}, 3, 2);
  cv::Mat y, vu;
  bcvWeightedAverageUsingMask(half.y, half.vu, half.masks, y, vu);
  EXPECT_TRUE(sameImage(y, blendByFormula(half.y, half.masks, 2)));
  EXPECT_TRUE(sameImage(vu, blendByFormula(half.vu, half.masks, 2)));

  const MaskedBurst quarter({70, 22}, 3);
  bcvWeightedAverageUsingMask(quarter.y, {}, quarter.masks, y, vu);
  // An empty plane list leaves its output alone, so vu still holds the result of the half-size
  // masks.
  EXPECT_TRUE(sameImage(vu, blendByFormula(half.vu, half.masks, 2)));
  bcvWeightedAverageUsingMask({}, quarter.vu, quarter.masks, y, vu);
  EXPECT_TRUE(sameImage(y, blendByFormula(quarter.y, quarter.masks, 4)));
  EXPECT_TRUE(sameImage(vu, blendByFormula(quarter.vu, quarter.masks, 4)));
}

TEST(Blend, WhiteStaysWhiteAndOnlyTheViewsAreWritten) {
  const cv::Rect region(2, 4, 202, 102);
  const cv::Rect regionVU(region.tl() / 2, region.size() / 2);
  for (const int frames : {2, 5, 10}) {
    MaskedBurst burst(region.size(), frames);
    for (cv::Mat& plane : burst.y) plane = cv::Scalar::all(255);
    for (cv::Mat& plane : burst.vu) plane = cv::Scalar::all(255);
    for (cv::Mat& mask : burst.masks) mask.rowRange(0, 2) = 0;

    const cv::Mat y = cv::Mat::zeros(112, 212, CV_8UC1);
    const cv::Mat vu = cv::Mat::zeros(y.size() / 2, CV_8UC2);
    // These headers share the pixels of y and vu. The results must land in that memory, since the
    // checks below read the parent images.
    cv::Mat outY = y(region);
    cv::Mat outVU = vu(regionVU);
    bcvWeightedAverageUsingMask(burst.y, burst.vu, burst.masks, outY, outVU);

    EXPECT_TRUE(sameImage(y(region), burst.y[0]));
    EXPECT_TRUE(sameImage(vu(regionVU), burst.vu[0]));
    // The parent starts out black, so a nonzero count equal to the region's area means that
    // nothing outside it has changed.
    EXPECT_EQ(cv::countNonZero(y), region.area());
    EXPECT_EQ(cv::countNonZero(vu.reshape(1)), 2 * regionVU.area());
  }
}

}  // namespace
}  // namespace mfnr::test
