/*
 * Checks how EstimateSharpnessScoreAndSortAnchorToFirst ranks the frames of a burst and drops the
 * blurred ones. The helper builds frames of known sharpness, calls the function and turns the
 * pointers it hands back into frame indices. The tests compare those indices for ties, for sorting
 * in place and for long bursts, and then pass null input.
 */
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/core.hpp>

#include "mfnr/api/nubovisk_mfnr.h"

namespace mfnr::test {
namespace {

using testing::ElementsAre;

// Frames of 4 x 18 that rise by the given step per column, and so score with its square.
// Returns the indices of the frames kept.
std::vector<int> selectAmongRamps(const std::vector<int>& steps, bool inPlace = false) {
  const int n = steps.size();
  cv::Mat frames(n, 4 * 18, CV_8UC1);
  // One chroma byte per frame serves as its identity: a returned pointer less the start of this
  // array is the frame's index.
  std::vector<uint8_t> chroma(n);
  std::vector<uint8_t*> srcY, srcVU;
  for (int i = 0; i < n; ++i) {
    // The ramp restarts every 4 columns, the width of a frame, and peaks at three times the step,
    // so a step above 85 would overflow the byte.
    for (int x = 0; x < frames.cols; ++x) frames.at<uint8_t>(i, x) = x % 4 * steps[i];
    srcY.push_back(frames.ptr(i));
    srcVU.push_back(&chroma[i]);
  }
  std::vector<uint8_t*> otherY(n), otherVU(n);
  std::vector<uint8_t*>& dstY = inPlace ? srcY : otherY;
  std::vector<uint8_t*>& dstVU = inPlace ? srcVU : otherVU;
  const int kept = EstimateSharpnessScoreAndSortAnchorToFirst(srcY.data(), srcVU.data(), 0, 0, 4,
                                                              18, n, dstY.data(), dstVU.data());
  std::vector<int> order;
  for (int i = 0; i < kept; ++i) {
    order.push_back(dstVU[i] - chroma.data());
    EXPECT_EQ(dstY[i], frames.ptr(order.back()));
  }
  // In place, these slots held source pointers before the call, so they have to be cleared.
  for (int i = kept; i < n; ++i) EXPECT_TRUE(!dstY[i] && !dstVU[i]);
  return order;
}

TEST(AnchorSelection, KeepsTheSharpFramesBestAndLatestFirst) {
  // Of 80 squared, 74 squared is 0.856 and 73 squared 0.833.
  EXPECT_THAT(selectAmongRamps({73, 80, 74, 80}), ElementsAre(3, 1, 2));
  EXPECT_THAT(selectAmongRamps({0, 0, 0}), ElementsAre(2, 1, 0));
}

TEST(AnchorSelection, SortsTheArraysInPlace) {
  EXPECT_THAT(selectAmongRamps({80, 77, 79, 78}, /*inPlace=*/true), ElementsAre(0, 2, 3, 1));
}

TEST(AnchorSelection, FindsTheAnchorBeyondFrame255) {
  std::vector<int> steps(300, 10);
  // The other frames score 100 against 400 and drop out. An index cut to 8 bits would come back as
  // 34.
  steps[290] = 20;
  EXPECT_THAT(selectAmongRamps(steps), ElementsAre(290));
}

TEST(AnchorSelection, NullArraysKeepNoFrameAndANullPlaneRaises) {
  const uint8_t* src[1] = {nullptr};
  uint8_t* dst[1] = {nullptr};
  const auto select = [](auto srcY, auto srcVU, unsigned n, auto dstY, auto dstVU) {
    return EstimateSharpnessScoreAndSortAnchorToFirst(srcY, srcVU, 0, 0, 8, 32, n, dstY, dstVU);
  };
  EXPECT_EQ(select(src, src, 0, dst, dst), 0u);
  EXPECT_EQ(select(nullptr, src, 1, dst, dst), 0u);
  EXPECT_EQ(select(src, nullptr, 1, dst, dst), 0u);
  EXPECT_EQ(select(src, src, 1, nullptr, dst), 0u);
  EXPECT_EQ(select(src, src, 1, dst, nullptr), 0u);
  EXPECT_THROW(select(src, src, 1, dst, dst), cv::Exception);
}

}  // namespace
}  // namespace mfnr::test
