/*
 * Checks the least-squares homography fit and two inlier evaluations, which work on a list of
 * indices into a set of pairs. Exact motions must be recovered, noisy ones must agree with a
 * double-precision solution, and degenerate input must give fixed matrices. The evaluations are
 * checked for order, limit and cost.
 */
#include <cmath>

#include <gmock/gmock.h>

#include "mfnr/registration/homography_evaluation.h"
#include "mfnr/registration/homography_fit.h"
#include "tests/registration/motion_truth.h"

namespace mfnr::test {
namespace {

PointPairs pairsUnder(const cv::Matx33d& homography, const std::vector<cv::Point2f>& points) {
  PointPairs pairs;
  for (const cv::Point2f p : points) pairs.add({p, mapPoint(homography, p)});
  return pairs;
}

cv::Matx33d fitAll(const PointPairs& pairs) {
  return bcvGeomHomographyFitf32({pairs, allIndices(pairs.size())});
}

TEST(HomographyFit, RecoversAnExactMotionAtSmallAndLargeCoordinates) {
  const cv::Matx33d shift = translation(1, 2);
  const PointPairs square = pairsUnder(shift, {{0, 0}, {10, 0}, {0, 10}, {10, 10}});
  EXPECT_LT(cv::norm(fitAll(square), shift, cv::NORM_INF), 1e-5);

  const cv::Matx33d tilt(1.001, 0.002, 3, -0.003, 0.999, -2, 1e-6, -2e-6, 1);
  const PointPairs wide =
      pairsUnder(tilt, {{0, 0}, {4000, 0}, {0, 3000}, {4000, 3000}, {900, 700}});
  // Compared by mapped distance, because small coefficient errors weigh heavily at this size: 1e-6
  // in the bottom row moves a point at x = 4000 by about 16 pixels.
  EXPECT_LT(meanError(fitAll(wide), tilt, {4000, 3000}), 1e-3);
}

TEST(HomographyFit, IsTheLeastSquaresSolutionOfTheListedPairs) {
  cv::RNG rng(5);
  for (const int extent : {30, 1000}) {
    PointPairs pairs;
    IndexList listed;
    cv::Mat_<double> equations, sides;
    for (uint32_t i = 0; i < 60; ++i) {
      const auto [x, y] = cv::Point2d(rng.uniform(0, extent), rng.uniform(0, extent));
      const auto [u, v] = cv::Point2d(x + rng.uniform(0, 4), y + rng.uniform(0, 4));
      pairs.add({cv::Point2d(x, y), cv::Point2d(u, v)});
      // Every third pair is in the set but not in the list, so a fit that ignored the indices
      // would differ.
      if (i % 3 == 0) continue;
      listed.push_back(i);
      // Multiplying out u = (ax + by + c) / (gx + hy + 1) gives a row that is linear in the eight
      // unknowns; v gives the second.
      equations.push_back(cv::Mat_<double>({1, 8}, {x, y, 1, 0, 0, 0, -x * u, -y * u}));
      equations.push_back(cv::Mat_<double>({1, 8}, {0, 0, 0, x, y, 1, -x * v, -y * v}));
      sides.push_back(cv::Mat_<double>({2, 1}, {u, v}));
    }
    cv::Matx33d expected = cv::Matx33d::eye();
    // The 8x1 header shares the memory of `expected`, so the solution lands in its first eight
    // coefficients and the ninth stays 1.
    cv::solve(equations, sides, cv::Mat(8, 1, CV_64F, expected.val), cv::DECOMP_SVD);
    EXPECT_LT(meanError(bcvGeomHomographyFitf32({pairs, listed}), expected, {extent, extent}),
              1e-3);
  }
}

TEST(HomographyFit, TooFewOrDegeneratePairsMapEverythingToTheOrigin) {
  const auto fitShifted = [](const std::vector<cv::Point2f>& points) {
    return fitAll(pairsUnder(translation(1, 2), points));
  };
  // Sends every point to (0, 0). Coincident or collinear points give this matrix, whereas three
  // pairs give all zeros.
  const cv::Matx33d singular = cv::Matx33d::diag({0, 0, 1});
  EXPECT_EQ(fitShifted({{0, 0}, {10, 0}, {0, 10}}), cv::Matx33d::zeros());
  EXPECT_EQ(fitShifted(std::vector(6, cv::Point2f(5, 5))), singular);
  EXPECT_EQ(fitShifted({{0, 1}, {0, 2}, {0, 5}, {0, 9}}), singular);
  EXPECT_EQ(fitShifted({{1, 2}, {2, 4}, {3, 6}, {4, 8}, {5, 10}, {6, 12}, {7, 14}, {8, 16}}),
            singular);
}

TEST(HomographyEvaluation, ListsInliersInOrderAndAveragesTheCost) {
  PointPairs pairs;
  for (const float error : {0.0f, 1.0f, 0.3f, 0.0f, 2.0f, 0.5f, 0.0f, 0.99f, 0.0f, 1.0f, 0.0f}) {
    const cv::Point2f p(pairs.size(), 3);
    pairs.add({p, p + (pairs.size() % 2 ? cv::Point2f(error, 0) : cv::Point2f(0, error))});
  }
  const IndexList listed = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  // Errors of exactly 1 (pairs 1 and 9) are out and 0.99 (pair 7) is in. The order is that of the
  // list, not of the pairs.
  const IndexList close = {8, 7, 6, 5, 3, 2, 0};
  const struct {
    float scale;  // of the identity
    IndexList inliers;
    float cost;
  } cases[] = {{1, close, 0.78201f}, {2, close, 0.78201f}, {0, {}, 2.05f}, {NAN, {}, 2.05f}};

  for (const auto& c : cases) {
    const cv::Matx33f h = cv::Matx33f::eye() * c.scale;
    IndexList plain(listed.size()), msac(listed.size());
    // The evaluation adds to the cost it is given. Inliers add their squared error and outliers 2
    // each: (0.5 + 0.09 + 0.25 + 0.9801 + 3 * 2) / 10 = 0.78201. Without inliers it is (0.5 + 10 *
    // 2) / 10 = 2.05.
    float cost = 0.5f;
    plain.resize(bcvGeomHomographyEvaluatef32({pairs, listed}, h, 1, plain.data()));
    msac.resize(bcvGeomHomographyEvaluateMsacf32({pairs, listed}, h, 1, msac.data(), 2, cost));
    EXPECT_EQ(plain, c.inliers);
    EXPECT_EQ(msac, c.inliers);
    EXPECT_NEAR(cost, c.cost, 1e-5);
  }
}

}  // namespace
}  // namespace mfnr::test
