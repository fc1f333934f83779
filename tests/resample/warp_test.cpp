/*
 * Compares bcvWarpPerspectiveNV21 with a scalar model of the same arithmetic. warpByFormula sends
 * each output pixel through positionOf, then samples luma with bilinear and chroma with nearest.
 * expectFormula runs both sides on random planes, and the tests built on it only choose
 * homographies and sizes. The warp calls sit inside logOf because they write timing lines.
 */
#include "mfnr/resample/warp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/images.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

struct Frame {
  cv::Mat y;
  cv::Mat vu;
};

Frame randomFrame(cv::Size size) {
  return {randomPlane(size, CV_8UC1, 3), randomPlane(size / 2, CV_8UC2, 1, 2)};
}

// Truncates, with a limit far outside every plane in place of the integers' range.
int truncated(float value) {
  return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -1e9f, 1e9f));
}

cv::Point2f positionOf(const cv::Matx33f& h, float x, float y) {
  // The grouping of the sum and the multiplication by a reciprocal belong to the expected result,
  // since floats combined in another order round differently.
  const auto row = [&](int i) { return h(i, 0) * x + (h(i, 1) * y + h(i, 2)); };
  const float reciprocal = 1 / row(2);
  return {row(0) * reciprocal, row(1) * reciprocal};
}

uint8_t bilinear(const cv::Mat_<uint8_t>& src, cv::Point2f at) {
  const int x = truncated(at.x), y = truncated(at.y);
  // The last row and column give 0, because interpolation needs a neighbour to the right and one
  // below. Positions between -1 and 0 truncate to 0 and still pass.
  if (x < 0 || x >= src.cols - 1 || y < 0 || y >= src.rows - 1) return 0;
  // 3.5 gives 896 % 256 = 128. The limit at 0 is for positions just left of the plane, so that
  // -0.4 takes column 0 unmixed.
  const int fx = std::max(truncated(at.x * 256), 0) % 256;
  const int fy = std::max(truncated(at.y * 256), 0) % 256;
  const int w11 = (fx * fy) >> 8;
  // The four weights add up to 256 however w11 was truncated, so a constant area keeps its value:
  // (255 * 256 + 128) >> 8 = 255.
  return ((256 - fx - fy + w11) * src(y, x) + (fx - w11) * src(y, x + 1) +
          (fy - w11) * src(y + 1, x) + w11 * src(y + 1, x + 1) + 128) >>
         8;
}

cv::Vec2b nearest(const cv::Mat_<cv::Vec2b>& src, cv::Point2f at) {
  const cv::Point pixel(truncated(at.x + 0.5f), truncated(at.y + 0.5f));
  return pixel.inside({{}, src.size()}) ? src(pixel) : cv::Vec2b(128, 128);
}

Frame warpByFormula(const Frame& src, const cv::Matx33f& h, cv::Size size) {
  // Chroma position x corresponds to luma column 2x, and the mapped position is halved again.
  // Together this halves the translation, doubles the perspective terms and leaves the rest alone.
  const cv::Matx33f half = h.mul({1, 1, 0.5f, 1, 1, 0.5f, 2, 2, 1});
  cv::Mat_<uint8_t> luma(size);
  cv::Mat_<cv::Vec2b> chroma(size / 2);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      luma(y, x) = bilinear(src.y, positionOf(h, x, y));
      if (y < chroma.rows && x < chroma.cols)
        chroma(y, x) = nearest(src.vu, positionOf(half, x, y));
    }
  }
  return {luma, chroma};
}

// Also shows that the destinations are written in place.
void expectFormula(const Frame& src, const cv::Matx33f& h, cv::Size size) {
  // Copies of a Frame share their pixels, so planes receives the output only if dst is not
  // reallocated.
  const Frame planes = randomFrame(size);
  Frame dst = planes;
  logOf([&] { bcvWarpPerspectiveNV21(src.y, src.vu, dst.y, dst.vu, h, size); });
  const Frame expected = warpByFormula(src, h, size);
  EXPECT_TRUE(sameImage(planes.y, expected.y)) << size << h;
  EXPECT_TRUE(sameImage(planes.vu, expected.vu)) << size << h;
}

TEST(Warp, TheIdentityCopiesAllButTheLastLumaRowAndColumn) {
  const Frame src = randomFrame({100, 20});
  Frame dst;
  const std::string log =
      logOf([&] { bcvWarpPerspectiveNV21(src.y, src.vu, dst.y, dst.vu, cv::Matx33f::eye()); });

  cv::Mat expected = src.y.clone();
  expected.row(19) = 0;
  expected.col(99) = 0;
  EXPECT_TRUE(sameImage(dst.y, expected));
  EXPECT_TRUE(sameImage(dst.vu, src.vu));
  EXPECT_THAT(log,
              testing::MatchesRegex("zu: \n\t\tbcvWarpPerspectiveNV21: initialization [0-9.]+ ms\n"
                                    "zu: \t\tbcvWarpPerspectiveNV21: warp [0-9.]+ ms\n"
                                    "zu: \n\t\tbcvWarpPerspectiveNV21: total [0-9.]+ ms\n"));
}

TEST(Warp, WhiteStaysWhiteAndChromaIsOptional) {
  const cv::Mat white(60, 120, CV_8UC1, 255);
  const cv::Mat unused(20, 50, CV_8UC2, cv::Scalar(1, 2));
  Frame dst{{}, unused.clone()};
  // The far output corner (99, 39) lands near (104, 45), well inside the 120 by 60 source, so no
  // black border gets in.
  const cv::Matx33f h(1.01f, 0.02f, 3.3f, 0.02f, 0.99f, 4.7f, 0, 0, 1);
  logOf([&] { bcvWarpPerspectiveNV21(white, {}, dst.y, dst.vu, h, {100, 40}); });
  EXPECT_TRUE(sameImage(dst.y, white(cv::Rect(0, 0, 100, 40))));
  EXPECT_TRUE(sameImage(dst.vu, unused));
}

TEST(Warp, FollowsTheFormulaFromHandShakeToStrongDistortion) {
  const Frame src = randomFrame({330, 70});
  cv::RNG rng(1);
  for (const float strength : {0.0f, 1e-4f, 0.003f, 0.01f, 0.05f, 0.1f, 0.5f}) {
    const auto jitter = [&] { return rng.uniform(-strength, strength); };
    const auto shift = [&] { return rng.uniform(-4.0f, 4.0f); };
    for (int i = 0; i < 8; ++i) {
      // Elements in braces are evaluated from left to right, which fixes the order in which the
      // random numbers are drawn.
      expectFormula(src,
                    {1 + jitter(), jitter(), shift(), jitter(), 1 + jitter(), shift(),
                     jitter() / 100, jitter() / 100, 1},
                    {336, 71});
    }
  }
}

// Only at large coordinates do the last bits of a position reach the fractions.
TEST(Warp, RoundsLikeTheFormulaAcrossAFullWidthFrame) {
  // Between 2048 and 4096 neighbouring floats are 1/4096 apart, so 16 of them share one fraction
  // of 1/256. A difference in the last bit shows only where it crosses into the next fraction,
  // which takes many pixels to hit.
  const cv::Matx33f h(1.0021f, 0.0043f, -5.37f, -0.0043f, 1.0021f, 9.81f, 3e-7f, -2e-7f, 1);
  expectFormula(randomFrame({4000, 40}), h, {4000, 40});
}

TEST(Warp, StaysInsidePlanesOfAnySizeAtEveryBorder) {
  for (const int width : kRowLengths) {
    const cv::Size size(width + 1, 2 + width % 7);
    for (float shift = -3.25f; shift < 3.5f; shift += 0.75f) {
      expectFormula(randomFrame(size), {1, 0, shift, 0, 1, shift / 2, 0, 0, 1}, size);
    }
  }
}

TEST(Warp, SurvivesSingularHugeAndNonFiniteHomographies) {
  using Limits = std::numeric_limits<float>;
  const Frame src = randomFrame({80, 12});
  // The denominator is 0 everywhere and 0 times infinity is NaN, which truncates to 0, so each
  // output pixel is the top left source pixel.
  expectFormula(src, cv::Matx33f::zeros(), src.y.size());
  // The horizon runs through the frame: at column 24, u is 0 / 0.
  expectFormula(src, {-1, 0, 24, 0, 0, 0, -0.125f, 0, 3}, src.y.size());
  for (const float value :
       {0.0f, -1.0f, 8388608.0f, 16777216.0f, 5e9f, -5e9f, Limits::max(), Limits::denorm_min(),
        Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()}) {
    for (int i = 0; i < 9; ++i) {
      cv::Matx33f h = cv::Matx33f::eye();
      h.val[i] = value;
      expectFormula(src, h, src.y.size());
    }
  }
}

TEST(Warp, AnEmptySourceGivesAnEmptyOrABlackPlane) {
  Frame dst;
  // Without a size the output takes that of the luma source, which is 0 by 0 here.
  logOf([&] { bcvWarpPerspectiveNV21({}, {}, dst.y, dst.vu, cv::Matx33f::eye()); });
  EXPECT_TRUE(dst.y.empty());
  logOf([&] { bcvWarpPerspectiveNV21({}, {}, dst.y, dst.vu, cv::Matx33f::eye(), {40, 3}); });
  EXPECT_TRUE(sameImage(dst.y, cv::Mat::zeros(3, 40, CV_8UC1)));
}

}  // namespace
}  // namespace mfnr::test
