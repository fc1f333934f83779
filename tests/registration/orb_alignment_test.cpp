/*
 * Checks ORB alignment from the matching step up to the homography. The first test rebuilds the
 * matches by brute force, and the others run alignImages on a scene with known motion and on
 * images that lack features. The reference statistics carry the anchor's features from one
 * alignImages call to the next.
 */
#include "mfnr/registration/orb_alignment.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <opencv2/features2d.hpp>

#include "tests/registration/motion_truth.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

TEST(OrbAlignment, KeepsTheBetterNearestMatchesInAStableOrder) {
  const cv::Mat descriptors = randomPlane({32, 700}, CV_8UC1);
  const cv::Mat frame = descriptors.rowRange(500, 700);
  // Fewer than 100 matches are cut to half, and from 100 on another 25 stay: 99 / 2 = 49, but 102
  // / 2 + 25 = 76.
  for (const auto& [count, kept] :
       {std::pair{41, 20}, {99, 49}, {100, 75}, {102, 76}, {500, 275}}) {
    const cv::Mat anchor = descriptors.rowRange(0, count);
    std::vector<cv::DMatch> expected;
    for (int i = 0; i < count; ++i) {
      cv::DMatch nearest;
      for (int j = 0; j < frame.rows; ++j) {
        const float distance = cv::norm(anchor.row(i), frame.row(j), cv::NORM_HAMMING);
        // std::min keeps its first argument on a tie, so the lowest frame row wins among equal
        // distances.
        nearest = std::min(nearest, cv::DMatch(i, j, distance));
      }
      // upper_bound inserts behind equal distances, which leaves ties in the order of the anchor
      // rows.
      expected.insert(std::upper_bound(expected.begin(), expected.end(), nearest), nearest);
    }
    const std::vector<cv::DMatch> found = bestOrbMatches(anchor, frame);
    ASSERT_EQ(std::ssize(found), kept);
    for (int i = 0; i < kept; ++i) {
      ASSERT_EQ(found[i].queryIdx, expected[i].queryIdx);
      ASSERT_EQ(found[i].trainIdx, expected[i].trainIdx);
    }
  }
}

TEST(OrbAlignment, FindsTheMotionAndKeepsTheAnchorsFeatures) {
  const Nv21 scene = makeScene({250, 187});
  const cv::Matx33d motion(0.99, -0.05, 20, 0.05, 0.99, -15, 0, 0, 1);
  const cv::Mat frame = viewScene(scene, motion).y;
  _RefFrameCommonStatsToRegister refStats;
  cv::Matx33d found, again;
  EXPECT_THAT(logOf([&] { EXPECT_GT(alignImages(scene.y, frame, found, refStats), 50); }),
              testing::HasSubstr("alignImages: orb: "));
  EXPECT_LT(meanError(found, motion, frame.size()), 1.5);

  // One pass gives what detecting and then describing would.
  const auto orb = cv::ORB::create();
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  orb->detect(scene.y, keypoints);
  orb->compute(scene.y, keypoints, descriptors);
  EXPECT_TRUE(sameImage(refStats.descriptors, descriptors));

  // An empty anchor has no features of its own, so the same result can only come from those kept
  // in refStats.
  alignImages(cv::Mat(), frame, again, refStats);
  EXPECT_EQ(again, found);
}

TEST(OrbAlignment, WithoutFeaturesLeavesTheHomographyAlone) {
  const cv::Mat noise = randomPlane({100, 100}, CV_8UC1);
  const cv::Mat flat(100, 100, CV_8UC1, cv::Scalar(9));
  // Either image may be the one without features. Even a flat anchor counts as cached afterwards.
  for (const auto& images : {std::pair{noise, flat}, {flat, noise}, {noise.row(0), noise.row(0)}}) {
    _RefFrameCommonStatsToRegister refStats;
    cv::Matx33d h = translation(1, 2);
    EXPECT_EQ(logOf([&] { EXPECT_EQ(alignImages(images.first, images.second, h, refStats), 0); }),
              "");
    EXPECT_EQ(h, translation(1, 2));
    EXPECT_TRUE(refStats.cached);
  }
}

}  // namespace
}  // namespace mfnr::test
