/*
 * Pins the shape of the brightening table and checks that an offset shifts the input before the
 * curve is applied.
 */
#include "mfnr/deghost/brightening.h"

#include <numeric>

#include <gmock/gmock.h>

namespace mfnr::test {
namespace {

TEST(Brightening, TheCurveLiftsTheShadows) {
  const auto curve = generateLutBrightening(true, 0);
  EXPECT_TRUE(std::ranges::is_sorted(curve));
  EXPECT_EQ(std::accumulate(curve.begin(), curve.end(), 0), 35023);
  // One slope for each run of eight inputs, in eighths, so 21 means about 2.6 output levels per
  // input level.
  EXPECT_THAT(makeSegmentTable(curve).slope,
              testing::ElementsAreArray({21, 19, 15, 10, 7, 7, 6, 5, 5, 5, 5, 5, 5, 6, 7, 7,
                                         7,  7,  8,  7,  8, 7, 8, 8, 8, 8, 8, 8, 8, 9, 8, 8}));
}

TEST(Brightening, TheOffsetIsRoundedToEvenAndShiftsTheInput) {
  const auto curve = generateLutBrightening(true, 0);
  for (const auto& [offset, shift] :
       {std::pair{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-10.2f, -10}, {300.0f, 255}, {-1e20f, -255}}) {
    const auto plain = generateLutBrightening(false, offset);
    const auto curved = generateLutBrightening(true, offset);
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(plain[v], std::clamp(v + shift, 0, 255)) << offset;
      ASSERT_EQ(curved[v], curve[plain[v]]) << offset;
    }
  }
}

}  // namespace
}  // namespace mfnr::test
