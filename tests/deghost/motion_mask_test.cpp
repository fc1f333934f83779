/*
 * Runs the whole motion mask computation and compares it with the plain version in masksByFormula,
 * pixel by pixel and for the high-variance flag. flickeringBurst makes the input and statesFor the
 * tuning from one strength value. Further tests check a moving object, a very tall image and the
 * flag's exact limit directly.
 */
#include "mfnr/deghost/motion_mask.h"

#include <cmath>

#include <gmock/gmock.h>

#include "tests/deghost/mask_reference.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

using Images = std::vector<cv::Mat>;

// Strength 0.5 gives a sigmoid centre of 10.67, a pre-blur base of 0.003, a divisor of 10 and a
// decay of 0.5. fmin returns the number when the other operand is NaN, so a NaN strength still
// yields the base 0.01 and the divisor 10.
MfnrDeghostingStates statesFor(float strength) {
  return {.sigmoidCenter = 16 / (strength + 1),
          .sigmoidWidth = 2,
          .preBlurBase = std::fmin(0.0015f / strength, 0.01f),
          .accumBlurDivisor = std::fmin(50 * strength, 10.0f),
          .maskThreshold = 1,
          .maskBlurFraction = 0.01f,
          .useMeanCompensation = true,
          .useBrighteningCurve = true,
          .neighbourGain = 1.3f,
          .lowVarianceFactor = 1.75f / ((strength + 1) * (strength + 1)),
          .highVarianceFactor = 5.75f / (strength + 1),
          .decayFactor = 1 - strength};
}

// Noisy frames of uneven brightness and stride, in which a patch of faint texture wanders.
Images flickeringBurst(cv::Size size, int frames) {
  const Burst burst = makeBurst({.size = size + size, .frames = frames, .noiseSigma = 2});
  Images luma;
  for (int i = 0; i < frames; ++i) {
    // Lifts five frames by 0, 7, 2, 9 and 4 levels, which gives the mean compensation something to
    // correct.
    cv::Mat frame = burst.frames[i].y(cv::Rect({}, size)) + (i * 7) % 12;
    const cv::Rect patch(size.width * i / (frames + 1), size.height / 3, size.width / 8 + i,
                         3 + 2 * i);
    frame(patch) += randomPlane(patch.size(), CV_8UC1, 0, i + 1) / (2 + i % 3 * 3);
    luma.push_back(paddedCopy(frame, i));
  }
  return luma;
}

void expectMasksOfFormula(const Images& frames, int anchor, const MfnrDeghostingStates& states,
                          float noiseSigma) {
  MotionMasks actual;
  logOf([&] { actual = bcvComputeMotionMask(frames, anchor, states, noiseSigma); });
  const MotionMasks expected = masksByFormula(frames, anchor, states, noiseSigma);
  ASSERT_EQ(actual.masks.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(sameImage(actual.masks[i], expected.masks[i])) << "frame " << i;
  }
  EXPECT_EQ(actual.highVariance, expected.highVariance);
}

TEST(MotionMasks, FollowTheFormula) {
  const Images frames = flickeringBurst({331, 250}, 5);
  // Anchor 0 has only the forward walk, anchor 2 uses both, and anchor 4 below only the backward
  // one.
  expectMasksOfFormula(frames, 0, statesFor(0.5f), 8);
  expectMasksOfFormula(frames, 2, statesFor(0.2f), 5);

  // Nothing blurs the accumulator, so that each of its pixels counts.
  MfnrDeghostingStates sharp = statesFor(0.3f);
  sharp.accumBlurDivisor = 400;
  sharp.maskThreshold = 60;
  sharp.highVarianceFactor = 20;
  expectMasksOfFormula(frames, 1, sharp, 2.5f);
  sharp.useMeanCompensation = sharp.useBrighteningCurve = false;
  expectMasksOfFormula(frames, 4, sharp, 2.5f);
}

TEST(MotionMasks, FollowTheFormulaForAnyStrength) {
  const Images frames = flickeringBurst({61, 46}, 3);
  for (const float strength : {0.0f, -0.0f, 1e-38f, 0.01f, 1.0f, 3.0f, 1e30f, -1e-38f, -0.5f, -1.0f,
                               -1.0001f, -1e30f, INFINITY, -INFINITY, NAN}) {
    SCOPED_TRACE(strength);
    expectMasksOfFormula(frames, 0, statesFor(strength), 4);
  }
}

TEST(MotionMasks, NoBlurExceedsTheShorterSide) {
  constexpr int kSide = kMinMotionImageSide;
  // A long side of 3300 asks for an accumulator box of at least 661 (3300 / 5, made odd), which
  // leaves the shorter side to set the limit.
  for (const cv::Size size : {cv::Size(kSide, kSide), {3300, kSide}, {kSide + 1, 3300}}) {
    SCOPED_TRACE(size);
    expectMasksOfFormula(flickeringBurst(size, 3), 0, statesFor(0.1f), 5);
  }
}

TEST(MotionMasks, AnImageOfMoreThan65536RowsIsBlurredToItsEnd) {
  const cv::Mat anchor = cv::Mat::zeros(65'600, kMinMotionImageSide, CV_8UC1);
  cv::Mat frame = anchor.clone();
  // The only change lies beyond row 65,536, where a 16-bit row number would have wrapped round to
  // the first rows.
  randomPlane({frame.cols, 20}, CV_8UC1).copyTo(frame.rowRange(65'560, 65'580));
  const cv::Mat mask = bcvComputeMotionMask({anchor, frame}, 0, statesFor(0.5f), 4).masks[1];
  EXPECT_EQ(cv::countNonZero(mask.rowRange(0, 65'500)), 0);
  EXPECT_EQ(mask.at<uint8_t>(65'570, 15), 255);
}

TEST(MotionMasks, MarkAMovingObjectAndLeaveTheRestStatic) {
  const Burst burst = makeBurst({.frames = 3, .noiseSigma = 2, .movingObject = true});
  Images frames;
  for (const Nv21& frame : burst.frames) frames.push_back(frame.y);
  const auto [masks, highVariance] = bcvComputeMotionMask(frames, 0, statesFor(0.5f), 8);

  EXPECT_FALSE(highVariance);
  EXPECT_EQ(cv::countNonZero(masks[0]), 0);
  for (const int i : {1, 2}) {
    cv::Mat difference;
    cv::absdiff(frames[i], frames[0], difference);
    const cv::Mat changed = difference > 25;
    ASSERT_GT(cv::countNonZero(changed), 1000);
    // A mask value of 192 or more means weight 0 in the blend (3 - 192 / 64), so no changed pixel
    // may contribute.
    EXPECT_EQ(cv::countNonZero(changed & (masks[i] < 192)), 0);
    EXPECT_LT(cv::countNonZero(masks[i]), masks[i].total() / 4);
  }
}

// Of 100 x 100 pixels the inner 70 x 70 count, and more than 2800 of them must stir in all frames.
TEST(MotionMasks, HighVarianceNeedsEnoughPixelsThatStirInEveryFrame) {
  const cv::Mat anchor = cv::Mat::zeros(100, 100, CV_8UC1);
  // A window reaches 7 rows up, so stripes that end at row - 8 stir the centres down to row - 1
  // and no further.
  const auto stirringAbove = [&](int row) {
    cv::Mat frame = anchor.clone();
    for (int x = 0; x < 100; x += 2) frame(cv::Rect(x, 0, 1, row - 7)) = 255;
    return frame;
  };
  const auto flagged = [&](const Images& frames) {
    bool flag = false;
    const std::string log =
        logOf([&] { flag = bcvComputeMotionMask(frames, 0, statesFor(0.5f), 4).highVariance; });
    EXPECT_EQ(log.find("\n bcvComputeMotionMask:  High Variance observed") != log.npos, flag);
    return flag;
  };
  // From row 15 on, 40 rows of 70 pixels make exactly 2800, which is not enough; 41 rows make
  // 2870.
  EXPECT_FALSE(flagged({anchor, stirringAbove(15 + 40)}));
  EXPECT_TRUE(flagged({anchor, stirringAbove(15 + 41), stirringAbove(100)}));
  // The unchanged frame in the middle clears the map, whatever the others show.
  EXPECT_FALSE(flagged({anchor, stirringAbove(100), anchor, stirringAbove(100)}));
}

}  // namespace
}  // namespace mfnr::test
