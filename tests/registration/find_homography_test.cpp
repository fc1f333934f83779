/*
 * Checks the robust homography search on generated pairs whose true motion and inliers are known.
 * makePairs puts the good pairs first, so an expected mask or index list follows from a count.
 * Iteration counts are read from the captured log, while the local optimization, the sampler and
 * the coarse fits are called directly.
 */
#include "mfnr/registration/find_homography.h"

#include <cfloat>
#include <string>

#include <gmock/gmock.h>

#include "mfnr/registration/coarse_motion.h"
#include "mfnr/registration/local_optimization.h"
#include "tests/registration/motion_truth.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

using testing::HasSubstr;

const cv::Size kSize(1000, 750);
const cv::Matx33d kTruth(1.004, 0.006, 7, -0.005, 0.997, -4, 2e-6, -3e-6, 1);

// The first `good` pairs follow the motion to within `noise` on each axis; the rest miss it widely.
PointPairs makePairs(int good, int bad, double noise, const cv::Matx33d& motion = kTruth) {
  // The seed is fixed, so equal arguments give equal pairs and two modes can be compared on the
  // same input.
  cv::RNG rng(7);
  PointPairs pairs;
  for (int i = 0; i < good + bad; ++i) {
    const cv::Point2d p{rng.uniform(0.0, 1.0) * kSize.width, rng.uniform(0.0, 1.0) * kSize.height};
    const auto error = [&] {
      // Outliers are off by at least 5 on both axes, well beyond the limit of 1.0 given to the
      // fits.
      return i < good ? rng.uniform(-noise, noise) : rng.uniform(5.0, 90.0);
    };
    pairs.add({p, mapPoint(motion, p) + cv::Point2d{error(), error()}});
  }
  return pairs;
}

std::string logOfFit(const PointPairs& pairs, FitMode mode) {
  return logOf([&] { findHomography(pairs, mode, 1.0); });
}

TEST(FindHomography, EveryModeSeparatesTheInliersAndFitsThem) {
  const PointPairs pairs = makePairs(150, 100, 0.1);
  std::vector<uint8_t> truth(150, 1);
  truth.resize(pairs.size());
  for (const FitMode mode : {FitMode::kRansac, FitMode::kMsac, FitMode::kLocallyOptimizedMsac}) {
    const RobustFit fit = findHomography(pairs, mode, 1.0).value();
    EXPECT_EQ(fit.inlierMask, truth);
    EXPECT_LT(meanError(fit.homography, kTruth, kSize), 0.03);
  }
}

TEST(FindHomography, StopsByTheShareOfInliers) {
  EXPECT_THAT(logOfFit(makePairs(4, 0, 0), FitMode::kRansac),
              HasSubstr("iterations = 1, Number of inliers = 4\n"));
  // ln(0.01) / ln(1 - 0.5^4) = 71.4
  EXPECT_THAT(logOfFit(makePairs(30, 30, 0), FitMode::kRansac),
              HasSubstr("iterations = 72, Number of inliers = 30\n"));
  // Unlike RANSAC above, this mode runs on although every pair is an inlier.
  EXPECT_THAT(logOfFit(makePairs(30, 0, 0), FitMode::kMsac),
              HasSubstr("iterations = 2876, Number of inliers = 30\n"));
}

TEST(FindHomography, FindsNothingInTooFewOrIdenticalPairs) {
  EXPECT_EQ(logOfFit(makePairs(3, 0, 0), FitMode::kRansac), "");
  EXPECT_FALSE(findHomography(makePairs(3, 0, 0), FitMode::kRansac, 1.0));
  // Four exact pairs are enough for RANSAC, as the test above shows, but not for MSAC.
  EXPECT_FALSE(findHomography(makePairs(4, 0, 0), FitMode::kMsac, 1.0));
  const PointPairs same{std::vector(9, cv::Point2f(5, 5)), std::vector(9, cv::Point2f(6, 7))};
  EXPECT_FALSE(findHomography(same, FitMode::kRansac, 1.0));
}

TEST(FindHomography, TakesMorePairsThan16BitsCanCount) {
  const auto fit = findHomography(makePairs(70'000, 0, 0), FitMode::kRansac, 1.0);
  EXPECT_EQ(cv::countNonZero(fit.value().inlierMask), 70'000);
}

TEST(FindHomography, LocalOptimizationGainsInliersOnlyFromOverAHundred) {
  const auto gain = [](int good) {
    // Noise of 0.7 per axis puts a good pair up to 0.99 from the truth, so close to the limit of 1
    // that a model drawn from a few noisy pairs can lose it.
    const PointPairs pairs = makePairs(good, 20, 0.7);
    const auto count = [&](FitMode mode) {
      return cv::countNonZero(findHomography(pairs, mode, 1.0).value().inlierMask);
    };
    return count(FitMode::kLocallyOptimizedMsac) - count(FitMode::kMsac);
  };
  EXPECT_EQ(gain(100), 0);
  EXPECT_GT(gain(300), 0);
}

TEST(LocalOptimizedMsac, AcceptsOnlyALowerCostWithFourFifthsOfTheInliers) {
  const PointPairs pairs = makePairs(101, 40, 0.05);
  const IndexList all = allIndices(pairs.size()), good = allIndices(101);
  float cost = FLT_MAX;
  EXPECT_EQ(LocalOptimizedMsac({pairs, all}, good, 1.0, cost), good);
  // The 101 good pairs cost almost nothing and the 40 others 1 each, averaged over all 141.
  EXPECT_NEAR(cost, 40.0 / 141, 0.005);

  // The same draws again reach the same cost, which is not lower.
  const float reached = cost;
  EXPECT_FALSE(LocalOptimizedMsac({pairs, all}, good, 1.0, cost));
  EXPECT_EQ(cost, reached);

  // Four fifths of the 101 given inliers is 80.8, so 80 are refused and 81 accepted. Resetting the
  // cost leaves the inlier count to decide.
  cost = FLT_MAX;
  EXPECT_FALSE(LocalOptimizedMsac({pairs, allIndices(80)}, good, 1.0, cost));
  EXPECT_TRUE(LocalOptimizedMsac({pairs, allIndices(81)}, good, 1.0, cost));
}

TEST(DrawSample, FollowsTheDefaultGenerator) {
  IndexList list = allIndices(101);
  cv::RNG rng;
  EXPECT_THAT(drawSample(list, 5, rng), testing::ElementsAre(48, 98, 60, 36, 59));
}

TEST(CoarseMotion, TheTranslationIsTheLowerMedianInWholePixels) {
  // Of the two shifts 5.9 and 1.2 the lower is taken and cut to 1, while -2.7 is cut towards zero
  // to -2. In the last case 4.1 and 4.2 are in the middle, so the result is 4 and the strays of 30
  // and -20 have no pull.
  const std::pair<std::vector<float>, int> cases[] = {
      {{2.7f}, 2},
      {{-2.7f, -2.7f}, -2},
      {{5.9f, 1.2f}, 1},
      {{9, -1.5f, 4, -3.5f, 2}, -2},
      {{30, 4.2f, -20, 3.9f, 4.5f, 4.1f}, 4},
  };
  for (const auto& [shifts, median] : cases) {
    PointPairs pairs;
    for (const float shift : shifts) pairs.add({{50, 50}, {50 + shift, 57}});
    EXPECT_EQ(fitTranslation(pairs), translation(median, 7));
  }
  EXPECT_FALSE(fitTranslation({}));
}

TEST(CoarseMotion, TheSimilarityIgnoresOutliersAndNeedsThreePairs) {
  const cv::Matx33d roll(1.01, -0.02, 3, 0.02, 1.01, -5, 0, 0, 1);
  EXPECT_LT(meanError(fitSimilarity(makePairs(30, 10, 0, roll)).value(), roll, kSize), 0.01);
  // Two pairs would determine a similarity, yet the fit asks for a third.
  EXPECT_FALSE(fitSimilarity(makePairs(2, 0, 0, roll)));
}

}  // namespace
}  // namespace mfnr::test
