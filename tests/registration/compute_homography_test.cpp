/*
 * Tests the registration of a frame against an anchor, first computeHomography and then
 * localizeHomography, which refines its result from the inliers it found. The frames come from
 * known motions, so an estimate is judged by its mean error against the true matrix. `estimate`
 * runs one registration and keeps the log, because some tests can tell the path taken only from
 * there. Most cases run in all four combinations of ORB pre-alignment and accurate mode. The rest
 * covers input that cannot be registered: flat, tiny, unrelated or with too few points.
 */
#include "mfnr/registration/compute_homography.h"

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include <gmock/gmock.h>

#include "mfnr/registration/homography.h"
#include "mfnr/registration/localize_homography.h"
#include "tests/registration/motion_truth.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

constexpr MfnrRegisterStates kPlain{false, false};
constexpr MfnrRegisterStates kWithOrb{true, false};
constexpr MfnrRegisterStates kModes[] = {kPlain, kWithOrb, {false, true}, {true, true}};

std::string nameOf(MfnrRegisterStates mode) {
  return cv::format("orb %d, accurate %d", mode.useOrbPrealignment, mode.useAccurateMode);
}

struct Outcome : HomographyEstimate {
  std::string log;
};

Outcome estimate(MfnrRegisterStates mode, const cv::Mat& anchor, const cv::Mat& frame,
                 const HomographyOptions& options = {}) {
  // Fresh for every call, so that no anchor statistics from an earlier estimate can influence this
  // one.
  _RefFrameCommonStatsToRegister refStats;
  HomographyEstimate result;
  const std::string log =
      logOf([&] { result = computeHomography(mode, refStats, anchor, frame, options); });
  return {result, log};
}

Burst shakenPair(cv::Size size) { return makeBurst({.size = size, .frames = 2, .shake = 0.015}); }

// A turn about the image's centre.
cv::Matx33d roll(double degrees, cv::Size size) {
  const double angle = degrees * std::numbers::pi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  // Moves the centre to the origin, turns there and moves back, so the centre itself stays where
  // it is.
  const cv::Matx33d toCentre = translation(-size.width / 2.0, -size.height / 2.0);
  return toCentre.inv() * cv::Matx33d(c, -s, 0, s, c, 0, 0, 0, 1) * toCentre;
}

TEST(ComputeHomography, AKnownMotionComesBackInEveryModeAndIsRefined) {
  for (const auto& [size, factor] :
       {std::pair{cv::Size(400, 300), 1}, {{640, 480}, 2}, {{1280, 1200}, 4}}) {
    const Burst burst = shakenPair(size);
    // The padding gives the anchor another stride than the frame.
    const cv::Mat anchor = paddedCopy(burst.frames[0].y, 5), frame = burst.frames[1].y;
    // Leaving the frame where it is must be clearly worse than the 0.4 asked of the refined
    // result, or the identity could pass for the true motion.
    ASSERT_GT(meanError(cv::Matx33d::eye(), burst.motions[1], size), 0.9);
    for (const MfnrRegisterStates mode : kModes) {
      SCOPED_TRACE(testing::Message() << size << nameOf(mode));
      const Outcome found = estimate(mode, anchor, frame);
      EXPECT_LT(meanError(found.homography, burst.motions[1], size), 0.5 * factor);
      EXPECT_GT(found.inliers.size(), 200u);
      EXPECT_TRUE(found.acceptedForBlending);

      const auto refined =
          localizeHomography(anchor, frame, found.homography, found.inliers, mode.useAccurateMode);
      EXPECT_LT(meanError(refined.value(), burst.motions[1], size), 0.4);
      // A repeated call must give exactly the same matrix, so sampling may not depend on a running
      // random state.
      EXPECT_EQ(estimate(mode, anchor, frame).homography, found.homography);
    }
  }
}

TEST(ComputeHomography, CoarseLevelsOrOrbBridgeAShiftFarBeyondTheSearchWindow) {
  const Nv21 scene = makeScene({400, 300});
  const auto errorOf = [&](double shift, MfnrRegisterStates mode, bool forceRansac) {
    const cv::Matx33d motion = translation(shift, -shift / 2);
    const Outcome found =
        estimate(mode, scene.y, viewScene(scene, motion).y, {.forceRansac = forceRansac});
    return meanError(found.homography, motion, scene.y.size());
  };
  // The plain mode manages 30.5 pixels but has to fail at 90.5. That failure shows that the last
  // case passes because of the ORB pre-alignment and not because the search reaches that far.
  EXPECT_LT(errorOf(30.5, kPlain, false), 0.3);
  EXPECT_LT(errorOf(14.5, kPlain, true), 0.3);
  EXPECT_GT(errorOf(90.5, kPlain, false), 10.0);
  EXPECT_LT(errorOf(90.5, kWithOrb, false), 0.3);
}

TEST(ComputeHomography, ARolledFrameIsTrackedAllOver) {
  const struct {
    double degrees;
    MfnrRegisterStates mode;
  } cases[] = {{3, kPlain},          // by the similarity of level 1
               {60, {true, true}}};  // by the accurate mode's resampled windows
  const Nv21 scene = makeScene({1200, 900});
  for (const auto& [degrees, mode] : cases) {
    SCOPED_TRACE(nameOf(mode));
    const cv::Matx33d motion = roll(degrees, scene.y.size());
    const Outcome found = estimate(mode, scene.y, viewScene(scene, motion).y);
    EXPECT_LT(meanError(found.homography, motion, scene.y.size()), 1.0);
    EXPECT_GT(found.inliers.size(), 1000u);
  }
}

TEST(ComputeHomography, OnlyTheAccurateModeOptimizesItsFit) {
  const Burst burst = shakenPair({400, 300});
  for (const bool accurate : {false, true}) {
    const Outcome found = estimate({false, accurate}, burst.frames[0].y, burst.frames[1].y);
    const std::string_view label = "Number of inliers = ";  // first of the best sample
    // The number after the first label is the inlier count of the best sample. In the accurate
    // mode the returned set must be larger, as a further fit gathers more inliers; in the plain
    // mode it must not be.
    const size_t sampled = std::stoul(found.log.substr(found.log.find(label) + label.size()));
    EXPECT_EQ(found.inliers.size() > sampled, accurate);
  }
}

TEST(ComputeHomography, TooFewPairsGiveTheIdentityAndAreRejectedForBlending) {
  const Nv21 scene = makeScene({400, 300});
  const cv::Mat frame = viewScene(scene, translation(3, 2)).y;
  for (const MfnrRegisterStates mode : kModes) {
    // Cells of 100 pixels cut the 400 by 300 image into 4 * 3 = 12, which leaves too few pairs.
    const Outcome found = estimate(mode, scene.y, frame, {.minCellSize = 100});  // 12 cells
    EXPECT_EQ(found.homography, cv::Matx33d::eye());
    EXPECT_TRUE(found.inliers.empty());
    EXPECT_FALSE(found.acceptedForBlending);
    EXPECT_THAT(found.log, HasSubstr("computeHomography: Too many outliers found.. Rejecting"));
  }

  // Forced RANSAC never counts as having failed, and so falls back on the pre-alignment.
  const Outcome forced =
      estimate(kWithOrb, scene.y, frame, {.minCellSize = 100, .forceRansac = true});
  // The true shift is about 3.6 pixels long, so the identity would not pass here.
  EXPECT_LT(meanError(forced.homography, translation(3, 2), frame.size()), 0.5);
}

TEST(ComputeHomography, AFlatFrameGivesTheIdentityAndOnlyTheTimingLines) {
  const cv::Mat flat(120, 160, CV_8UC1, cv::Scalar(90));
  const Outcome found = estimate(kPlain, flat, flat);
  EXPECT_EQ(found.homography, cv::Matx33d::eye());
  // Unlike the identity after too few pairs, this one is accepted. The two times of 0.00 ms in the
  // log show that alignment and fitting took no part.
  EXPECT_TRUE(found.acceptedForBlending);
  EXPECT_THAT(found.log, Not(HasSubstr("outliers")));
  EXPECT_THAT(found.log, ContainsRegex("Downscale, pyramid, equalize: .*alignImages: 0.00 ms.*"
                                       "trackGivenHomography: .*findHomography: 0.00 ms.*Total: "));
}

TEST(ComputeHomography, StillNoiseOfAnyShapeNeverGivesAWrongMotion) {
  for (const cv::Size size : {cv::Size(8, 8),
                              {9, 15},
                              {18, 18},
                              {63, 63},
                              {8, 5000},
                              {70'000, 8},
                              {18, 900},
                              {900, 12}}) {
    const cv::Mat noise = randomPlane(size, CV_8UC1);
    for (const MfnrRegisterStates mode : kModes) {
      SCOPED_TRACE(testing::Message() << size << nameOf(mode));
      const Outcome found = estimate(mode, noise, noise);
      // An implausible matrix is tolerated, because a caller can recognise it with the same check.
      // A plausible one must be close to the identity, as both images are the same.
      if (isHomographyGood(found.homography, size, 10.0)) {
        EXPECT_LT(meanError(found.homography, cv::Matx33d::eye(), size), 0.5);
      }
    }
  }
}

TEST(ComputeHomography, UnrelatedNoiseGivesTheIdentity) {
  const cv::Mat noise = randomPlane({200, 300}, CV_8UC1);
  for (const MfnrRegisterStates mode : kModes) {
    // The halves come from one random plane but share no rows, so there is no motion to find.
    const Outcome found = estimate(mode, noise.rowRange(0, 150), noise.rowRange(150, 300));
    EXPECT_EQ(found.homography, cv::Matx33d::eye()) << nameOf(mode);
  }
}

TEST(ComputeHomography, AStrideBeyond16BitsChangesNothing) {
  const Burst burst = shakenPair({160, 120});
  // Runs both steps, so that the estimate and the refinement must each cope with the long stride.
  // With 65,536 bytes of padding a row of 160 pixels no longer fits a 16-bit stride, and the
  // result must still be equal to the last bit.
  const auto registerWith = [&](int padding) {
    const cv::Mat anchor = paddedCopy(burst.frames[0].y, padding);
    const cv::Mat frame = paddedCopy(burst.frames[1].y, padding);
    const Outcome found = estimate(kPlain, anchor, frame);
    return localizeHomography(anchor, frame, found.homography, found.inliers, false).value();
  };
  EXPECT_EQ(registerWith(65'536), registerWith(0));
}

TEST(LocalizeHomography, TheAccurateModeCorrectsARoughQuarterTurn) {
  const cv::Mat anchor = randomPlane({80, 80}, CV_8UC1);
  cv::Mat frame;
  cv::rotate(anchor, frame, cv::ROTATE_90_CLOCKWISE);
  const std::vector<cv::Point2f> points = {{20, 20}, {60, 22}, {18, 58}, {61, 60}, {40, 35}};
  // The start is off by 2 and -3 pixels on top of a quarter turn. The accurate mode corrects that
  // to 0.01, while the plain mode cannot match windows that are turned this far and gives nothing.
  const cv::Matx33d rough = translation(2, -3) * quarterTurn(80);
  const auto refined = localizeHomography(anchor, frame, rough, points, true);
  EXPECT_LT(meanError(refined.value(), quarterTurn(80), anchor.size()), 0.01);
  EXPECT_FALSE(localizeHomography(anchor, frame, rough, points, false));
}

TEST(LocalizeHomography, TooFewTrackedPointsGiveNothingUsable) {
  const cv::Mat noise = randomPlane({160, 120}, CV_8UC1);
  const cv::Mat flat(noise.size(), CV_8UC1, cv::Scalar(90));
  const std::vector<cv::Point2f> three = {{30, 30}, {100, 40}, {60, 90}};
  // The points lie 4 or 5 pixels from an edge, beyond it, or at coordinates that do not fit an int
  // or are no number at all; none may be tracked.
  const std::vector<cv::Point2f> outside = {{4, 50}, {-7, 50}, {50, 115}, {1e20f, 50}, {NAN, NAN}};
  const cv::Matx33d still = cv::Matx33d::eye();

  for (const bool accurate : {false, true}) {
    const std::string log = logOf([&] {
      EXPECT_FALSE(localizeHomography(noise, noise, still, {}, accurate));
      EXPECT_FALSE(localizeHomography(noise, noise, still, outside, accurate));
      EXPECT_FALSE(localizeHomography(noise, flat, still, three, accurate));
      // The matrix itself sends the points to coordinates that no pixel index can hold.
      EXPECT_FALSE(localizeHomography(noise, noise, translation(1e30, NAN), three, accurate));
    });
    EXPECT_EQ(log, "");
    // Three points are tracked here, but a homography needs four pairs. The result then holds a
    // matrix of zeros instead of being empty, so a caller has to check the matrix as well as the
    // presence of a value.
    EXPECT_EQ(localizeHomography(noise, noise, still, three, accurate), cv::Matx33d::zeros());
  }
}

}  // namespace
}  // namespace mfnr::test
