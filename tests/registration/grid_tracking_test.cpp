/*
 * Compares the grid tracker with a plain version that scores every pixel of a cell. The plain
 * version picks corners on the anchor after its lookup table, then matches the untouched anchor
 * and frame. Pairs must agree in order, with cells taken row by row. Further tests cover warped
 * windows and masks.
 */
#include "mfnr/registration/grid_tracking.h"

#include <vector>

#include <gtest/gtest.h>

#include "mfnr/registration/fast9.h"
#include "mfnr/registration/ncc_tracker.h"
#include "tests/registration/motion_truth.h"
#include "tests/support/images.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

// A level whose table changes which corner is the strongest.
PyramidLevel levelOf(const cv::Mat& anchor, const cv::Mat& frame) {
  PyramidLevel level{anchor, frame, {}};
  for (int v = 0; v < 256; ++v) level.lut[v] = v * v / 255;
  return level;
}

PointPairs track(const PyramidLevel& level, const cv::Matx33d& model,
                 const GridSettings& settings) {
  // The scratch image starts full of noise, so a tracker that relied on its earlier contents would
  // give wrong pairs.
  cv::Mat scratch = randomPlane(level.anchor.size(), CV_8UC1, 0, 99);
  return trackGivenHomography(level, model, settings, scratch);
}

PointPairs trackPlainly(const PyramidLevel& level, const cv::Matx33d& model, int cellSize,
                        int threshold) {
  cv::Mat equalized;
  cv::LUT(level.anchor, level.lut, equalized);
  const cv::Point end(equalized.cols - 3, equalized.rows - 3);
  PointPairs pairs;
  for (int top = 3; top < end.y; top += cellSize) {
    for (int left = 3; left < end.x; left += cellSize) {
      // A cell without a corner keeps this point outside the image, so no pair is tracked for it.
      cv::Point best(-99, -99);
      // A score is the last threshold that finds the corner, so one equal to `threshold` must pass
      // the strict comparison below: 30 beats 29. At threshold 0 the floor is 0, and a score of 0
      // does not count. Ties keep the first corner in row order.
      int bestScore = std::max(threshold - 1, 0);
      for (int y = top; y < std::min(top + cellSize, end.y); ++y) {
        for (int x = left; x < std::min(left + cellSize, end.x); ++x) {
          const int score = score_9(equalized, {x, y});
          if (score > bestScore) best = {x, y}, bestScore = score;
        }
      }
      const auto pair = trackNCCPerGrid(level.anchor, level.frame, best, mapPoint(model, best));
      if (pair) pairs.add(*pair);
    }
  }
  return pairs;
}

TEST(GridTracking, TracksTheStrongestCornerOfEveryCellInOrder) {
  const cv::Matx33d motion = translation(9, -7);
  const Nv21 scene = makeScene({560, 420});
  const cv::Mat noise = randomPlane({706, 56}, CV_8UC1, 3);
  // The 7x6 tile recurs six times each way, so a cell of 17 can hold several corners of equal
  // score.
  const cv::Mat ties = cv::repeat(noise({0, 0, 7, 6}), 6, 6);
  const struct {
    PyramidLevel level;
    cv::Matx33d model;
    int minCellSize, cellSize, threshold;
  } cases[] = {
      {levelOf(scene.y, viewScene(scene, motion).y), motion, 10, 11, 30},
      {levelOf(noise, noise), cv::Matx33d::eye(), 10, 10, 0},
      {levelOf(noise, noise), cv::Matx33d::eye(), 700, 700, 0},  // over 64 corners in a row
      {levelOf(ties, ties), cv::Matx33d::eye(), 17, 17, 30},
      {levelOf(ties, ties), cv::Matx33d::eye(), 1, 1, 30},
  };
  for (const auto& c : cases) {
    const PointPairs found = track(c.level, c.model, {c.minCellSize, c.threshold, {}, false});
    const PointPairs expected = trackPlainly(c.level, c.model, c.cellSize, c.threshold);
    // Two empty lists would also compare equal.
    EXPECT_GT(found.size(), 0u);
    EXPECT_EQ(found.anchor, expected.anchor) << c.cellSize;
    EXPECT_EQ(found.frame, expected.frame) << c.cellSize;
  }
}

TEST(GridTracking, WarpedWindowsFollowAQuarterTurn) {
  const cv::Mat anchor = randomPlane({60, 60}, CV_8UC1);
  cv::Mat frame;
  cv::rotate(anchor, frame, cv::ROTATE_90_CLOCKWISE);
  const PyramidLevel level = levelOf(anchor, frame);
  EXPECT_GT(track(level, quarterTurn(60), {10, 30, {}, true}).size(), 15u);
  EXPECT_LT(track(level, quarterTurn(60), {10, 30, {}, false}).size(), 3u);
}

TEST(GridTracking, SkipsCornersOnTheZerosOfAStretchedMask) {
  const cv::Mat noise = randomPlane({128, 64}, CV_8UC1);
  const PyramidLevel level = levelOf(noise, noise);
  // Stretched over 128x64 pixels, each entry covers 64x32, so the zero blanks the upper right
  // quarter.
  const cv::Mat mask = cv::Mat_<uint8_t>({2, 2}, {1, 0, 1, 1});
  // Filtering the unmasked run means that a cell whose corner is masked gives no pair, not a
  // weaker corner.
  std::vector<cv::Point2f> expected = track(level, cv::Matx33d::eye(), {10, 30, {}, false}).anchor;
  EXPECT_GT(std::erase_if(expected, [](cv::Point2f p) { return p.x >= 64 && p.y < 32; }), 0u);
  EXPECT_EQ(track(level, cv::Matx33d::eye(), {10, 30, mask, false}).anchor, expected);
}

}  // namespace
}  // namespace mfnr::test
