/*
 * Tests an 8x8 normalized correlation search, the matcher and point trackers, and the warped
 * window that lets a rotated patch be matched. The search and the window's sampling are compared
 * exactly with slow references, so these must round in the same way. The trackers run on noise
 * images that are shifted or turned by a known amount.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "mfnr/registration/ncc_search.h"
#include "mfnr/registration/ncc_tracker.h"
#include "mfnr/registration/warped_window.h"
#include "tests/registration/motion_truth.h"
#include "tests/support/images.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

Patch patchAt(const cv::Mat& image, cv::Point topLeft) {
  Patch patch;
  // The Mat is a header over the patch's own memory. Size and type already fit, so the copy writes
  // there instead of allocating.
  image({topLeft, cv::Size(8, 8)}).copyTo(cv::Mat(8, 8, CV_8UC1, patch.data()));
  return patch;
}

NccMatch searchAll(const Patch& patch, const cv::Mat& block, int minVariance = 0) {
  return bcvNCCPatchOnSquare8x8u8(patch, block, cv::Point(block.size() / 2), block.cols - 7,
                                  minVariance);
}

NccMatch searchPlainly(const Patch& patch, const cv::Mat& block) {
  // Gives 64 times the covariance. The integer division drops a remainder, and the expected scores
  // depend on that.
  const auto covariance = [](const Patch& a, const Patch& b) {
    int sumA = 0, sumB = 0, products = 0;
    for (int i = 0; i < 64; ++i) sumA += a[i], sumB += b[i], products += a[i] * b[i];
    return static_cast<float>(products - sumA * sumB / 64);
  };
  const int positions = block.cols - 7;
  // -1 marks a position without a score. The border lets the neighbours of a best match at the rim
  // be read and found missing.
  cv::Mat_<int> scores(positions + 2, positions + 2, -1);  // with a border
  NccMatch match{NccStatus::kNoCorrelation};
  cv::Point best;
  float bestN = 0, bestE = 0;
  for (int i = 0; i < positions * positions; ++i) {
    const cv::Point p(i % positions, i / positions);
    const Patch under = patchAt(block, p);
    const float n = covariance(patch, under), e = covariance(under, under);
    if (n <= 0) continue;
    const int score = static_cast<int>(n * 128 / std::sqrt(covariance(patch, patch) * e) + 0.5f);
    scores(p + cv::Point(1, 1)) = score;
    // Compares n^2 / e without dividing; the patch's own variance is the same at every position
    // and is left out. Strictly greater, so ties keep the first position in row order.
    if (bestN == 0 || bestE * (n * n) > bestN * bestN * e) {
      match = {NccStatus::kFound, p + cv::Point(4, 4), score};
      best = p + cv::Point(1, 1), bestN = n, bestE = e;
    }
  }
  // Puts a parabola through the best score and its two neighbours: 100, 120, 110 gives d = 480 -
  // 420 = 60 and an offset of 10 / 60. A missing neighbour or a flat top gives 0.
  const auto offset = [&](cv::Point step) {
    const int before = scores(best - step), after = scores(best + step);
    const float d = 4 * match.score - 2 * (before + after);
    return before < 0 || after < 0 || d == 0 ? 0 : (after - before) / d;
  };
  if (bestN > 0) match.subPixel = {offset({1, 0}), offset({0, 1})};
  return match;
}

TEST(NccSearch, EqualsThePlainSearchAtEverySize) {
  const Burst burst = makeBurst({.size = {96, 96}, .frames = 2, .noiseSigma = 3});
  const cv::Mat noise = randomPlane({96, 96}, CV_8UC1);
  const cv::Mat faint = noise & 1, saturated = noise > 20;
  const cv::Mat ties = cv::repeat(noise({0, 0, 3, 4}), 24, 32);
  const std::pair<cv::Mat, cv::Mat> images[] = {{burst.frames[0].y, burst.frames[1].y},
                                                {noise, burst.truth.y},
                                                {burst.truth.y, burst.truth.y},
                                                {faint, faint},
                                                {saturated, saturated},
                                                {ties, ties}};
  cv::RNG rng(3);
  for (const auto& [anchor, frame] : images) {
    for (int trial = 0; trial < 60; ++trial) {
      // Odd trials use 18; even ones go through 8, 10, 12, 14 and 16, which is 1 to 9 positions a
      // side.
      const int side = trial % 2 ? 18 : 8 + trial % 10;
      const cv::Point origin{rng.uniform(0, 70), rng.uniform(0, 70)};
      const cv::Mat block = paddedCopy(frame({origin, cv::Size(side, side)}), 3);
      const Patch patch =
          patchAt(anchor, origin + cv::Point{rng.uniform(0, 11), rng.uniform(0, 11)});
      const NccMatch found = searchAll(patch, block), expected = searchPlainly(patch, block);
      ASSERT_EQ(std::tie(found.status, found.centre, found.score, found.subPixel),
                std::tie(expected.status, expected.centre, expected.score, expected.subPixel));
    }
  }
}

TEST(NccSearch, SaysWhyItFoundNothing) {
  const cv::Mat noise = randomPlane({18, 18}, CV_8UC1), faint = noise & 1;
  const cv::Mat flat(18, 18, CV_8UC1, cv::Scalar(77));
  const Patch patch = patchAt(noise, {5, 5});
  const auto statusAt = [&](cv::Point centre, int searchSize) {
    return bcvNCCPatchOnSquare8x8u8(patch, noise, centre, searchSize).status;
  };
  EXPECT_EQ(statusAt({9, 9}, 0), NccStatus::kBadSearchSize);
  EXPECT_EQ(statusAt({9, 9}, 12), NccStatus::kBadSearchSize);
  // With five positions each way and half a patch of 4, the search would start at 8 - 5 - 4 = -1,
  // or in the next check end at 10 + 5 + 4 = 19, beyond the 18 pixels.
  EXPECT_EQ(statusAt({8, 9}, 10), NccStatus::kOutsideImage);
  EXPECT_EQ(statusAt({9, 10}, 10), NccStatus::kOutsideImage);
  EXPECT_EQ(searchAll(patch, flat).status, NccStatus::kNoCorrelation);
  // With no minimum variance a flat patch merely fails to correlate; with one it is reported as
  // weak.
  EXPECT_EQ(searchAll(patchAt(flat, {}), noise).status, NccStatus::kNoCorrelation);
  EXPECT_EQ(searchAll(patchAt(flat, {}), noise, 10).status, NccStatus::kWeakPatch);
  EXPECT_EQ(searchAll(patch, faint, 100).status, NccStatus::kWeakMatch);
}

TEST(MatchNcc, AcceptsScoresFromTheThresholdToPerfectInWindowsOfAnyShape) {
  const cv::Mat noise = randomPlane({30, 30}, CV_8UC1);
  const cv::Mat flat(8, 8, CV_8UC1, cv::Scalar(10));
  for (const cv::Size size : {cv::Size(18, 18), {12, 12}, {17, 17}, {18, 15}, {20, 20}}) {
    const cv::Mat window = noise({{}, size});
    EXPECT_EQ(cv::Point(matchNCC(window, patchAt(noise, {3, 2}), 0.99).value()), cv::Point(3, 2));
    EXPECT_FALSE(matchNCC(window, patchAt(noise, {22, 22}), 0.5)) << size;
    EXPECT_FALSE(matchNCC(window, patchAt(flat, {}), 0.5)) << size;
  }
  EXPECT_TRUE(matchNCC(noise({0, 0, 8, 8}), patchAt(noise, {}), 1.0));

  cv::Mat faint = flat.clone();
  // The reshaped row shares its pixels with `faint`, so 28 of the 64 become 11. Dropped remainders
  // then lift the score over the perfect 128: the covariance terms are 16, 32 and 63, and 32 * 128
  // / sqrt(16 * 63) rounds to 129. The matcher refuses it.
  faint.reshape(1, 1).colRange(0, 28) = 11;
  const cv::Mat doubled = faint * 2;
  EXPECT_EQ(searchAll(patchAt(faint, {}), doubled).score, 129);
  EXPECT_FALSE(matchNCC(doubled, patchAt(faint, {}), 0.5));
}

TEST(NccTracker, FindsAShiftedPointUpToTheBordersAndNoFurther) {
  const cv::Mat noise = randomPlane({60, 50}, CV_8UC1);
  // Noise pixel (x, y + 2) is (x, y) in the anchor and (x - 1, y + 2) in the frame, hence the
  // shift.
  const cv::Mat anchor = noise({0, 2, 50, 40}).clone(), frame = noise({1, 0, 50, 40}).clone();
  const cv::Point2f shift(-1, 2);
  // The search reaches 5 pixels from the prediction on each axis: (20, 20) truly lies at (19, 22),
  // which (24, 17) just reaches and (25, 22) misses. A patch covers 4 pixels before its point and
  // 3 after, so x = 46 is the last that fits in 50 columns.
  const struct {
    cv::Point2f point, prediction;
    bool tracked;
  } cases[] = {
      {{20, 20}, {20, 20}, true},    {{20, 20}, {24, 17}, true},
      {{20, 20}, {25, 22}, false},   {{5, 4}, {5, 4}, true},
      {{46, 20}, {46, 20}, true},    {{47, 20}, {46, 22}, false},
      {{20, 3}, {19, 5}, false},     {{5, 20}, {-1, 22}, true},
      {{5, 20}, {-2, 22}, false},    {{20, 20}, {NAN, 20}, false},
      {{20, 20}, {20, 3e9f}, false}, {{20, 20}, {-INFINITY, 20}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point << c.prediction);
    const auto pair = trackNCCPerGrid(anchor, frame, c.point, c.prediction);
    ASSERT_EQ(pair.has_value(), c.tracked);
    if (!pair) continue;
    EXPECT_EQ(pair->anchor, c.point);
    EXPECT_LT(cv::norm(pair->frame - c.point - shift), 0.2);
  }
}

TEST(NccTracker, TheWarpedWindowUndoesARotationThatThePlainOneCannotMatch) {
  const cv::Mat anchor = randomPlane({40, 40}, CV_8UC1);
  cv::Mat frame;
  cv::rotate(anchor, frame, cv::ROTATE_90_CLOCKWISE);
  const cv::Matx33d roughly = translation(2, -3) * quarterTurn(40);
  const cv::Point2f point(15, 22), prediction = mapPoint(roughly, point);

  EXPECT_FALSE(trackNCCPerGrid(anchor, frame, point, prediction));
  const PointPair pair = trackNCCPerGridWarped(anchor, frame, point, prediction, roughly).value();
  EXPECT_EQ(pair.anchor, point);
  // The turn takes (15, 22) to (39 - 22, 15). The prediction was (19, 12), off by the added (2,
  // -3).
  EXPECT_EQ(pair.frame, cv::Point2f(17, 15));
  EXPECT_FALSE(trackNCCPerGridWarped(anchor, frame, point, prediction, cv::Matx33d::zeros()));
}

uint8_t samplePlainly(const cv::Mat_<uint8_t>& frame, cv::Point2d p) {
  const int x0 = p.x, x1 = std::min(x0 + 1, frame.cols - 1);
  const int y0 = p.y, y1 = std::min(y0 + 1, frame.rows - 1);
  const int a = frame(y0, x0), b = frame(y0, x1), c = frame(y1, x0), d = frame(y1, x1);
  // Where the four neighbours differ by 51 or more in total, the nearest pixel is taken unblended.
  if (std::abs(a - b) + std::abs(a - c) + std::abs(d - c) + std::abs(d - b) >= 51) {
    return frame(std::lround(p.y), std::lround(p.x));
  }
  // In the last column or row both neighbours are the same pixel; without the 1 its weights would
  // all be 0.
  const double right = x1 == x0 ? 1 : x1 - p.x, down = y1 == y0 ? 1 : y1 - p.y;
  float sum = 0;
  for (const double term : {down * right * a, down * (p.x - x0) * b, (p.y - y0) * right * c,
                            (p.y - y0) * (p.x - x0) * d}) {
    // The float sum rounds after every term, so the order of the terms affects the result.
    sum += term;
  }
  return std::lround(sum);
}

TEST(WarpedWindow, BlendsSmoothAreasKeepsEdgesAndClampsToTheFrame) {
  const cv::Mat frame = paddedCopy(randomPlane({30, 26}, CV_8UC1) / 6, 3);
  for (const cv::Matx33d& h :
       {cv::Matx33d(1.1, 0.2, -1.3, -0.1, 0.9, 2.7, 1e-3, -2e-3, 1), translation(0.5, 1.5)}) {
    for (const cv::Rect area : {cv::Rect(14, 12, 18, 18), {2, 3, 11, 12}, {27, 24, 18, 9}}) {
      const WarpedWindow window(frame, h, area.tl(), area.size());
      for (int i = 0; i < area.area(); ++i) {
        const cv::Point cell(i % area.width, i / area.width);
        // Cells start 9 before the given point, but the last column and row are placed at 8
        // whatever the size. With a width of 11, x runs from -9 to 0 and then jumps to 8; with 18
        // there is no jump.
        const cv::Point offset(cell.x == area.width - 1 ? 8 : cell.x - 9,
                               cell.y == area.height - 1 ? 8 : cell.y - 9);
        cv::Point2d p = mapPoint(h, area.tl() + offset);
        p = {std::clamp(p.x, 0.0, 29.0), std::clamp(p.y, 0.0, 25.0)};
        ASSERT_EQ(*window.view().at(cell), samplePlainly(frame, p)) << area << cell;
        ASSERT_EQ(window.sourceOf(cell), cv::Point(std::lround(p.x), std::lround(p.y)));
      }
    }
  }
}

}  // namespace
}  // namespace mfnr::test
