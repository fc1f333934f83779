/*
 * Checks the table that turns a pixel difference into a motion level, and the row operation that
 * feeds it into the accumulator. accumulateByFormula gives the expected pixels, over random
 * classes and decay values that include infinities and NaN.
 */
#include "mfnr/deghost/motion_accumulator.h"

#include <cmath>

#include <gmock/gmock.h>

#include "tests/deghost/mask_reference.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

using Plane = cv::Mat_<uint8_t>;

TEST(DifferenceTable, RisesAroundTheCentreAndSoonerWithAGain) {
  const auto table = makeDifferenceTable(16 / 1.5f, 2, 1);
  EXPECT_THAT(
      std::vector(table.begin(), table.begin() + 25),
      testing::ElementsAreArray({0,   1,   2,   4,   8,   13,  21,  34,  52,  76,  106, 138, 168,
                                 194, 214, 229, 238, 245, 249, 251, 253, 254, 254, 254, 255}));
  // The gain scales the index before truncation: 4 becomes 5 and 19 becomes 24, the entries with
  // 13 and 255 above.
  const auto gained = makeDifferenceTable(16 / 1.5f, 2, 1.3f);
  EXPECT_EQ(gained[4], 13);
  EXPECT_EQ(gained[19], 255);
  EXPECT_EQ(gained[255], 255);
}

TEST(MotionAccumulator, FollowsTheFormulaForAnyDecay) {
  const auto table = makeDifferenceTable(90, 12, 1);
  for (const float decay : {0.0f, 0.3f, 0.5f, 1.0f, 1.5f, -2.0f, 3e38f, INFINITY, -INFINITY, NAN}) {
    for (const int cols : kRowLengths) {
      const cv::Size size(cols, 12);
      const Plane a = randomPlane(size, CV_8UC1, 1, 1);
      const Plane b = randomPlane(size, CV_8UC1, 2, 2);
      Plane classes = randomPlane(size, CV_8UC1, 3, 3);
      for (uint8_t& c : classes) c = std::array{0x00, 0x80, 0x80, 0xFF}[c % 4];
      Plane accumulator = randomPlane(size, CV_8UC1, 4, 4);
      // Row 1 ends up with both the low class and an empty accumulator, while rows 0 and 2 have
      // one of the two.
      classes.rowRange(0, 2) = 0;
      accumulator.rowRange(1, 3) = 0;

      Plane expected(size);
      RowOpAbsDiffLut update(a, b, table, accumulator, classes, decay);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < cols; ++x) {
          const uint8_t level = table[std::abs(a(y, x) - b(y, x))];
          // Must be worked out before perform, which overwrites the accumulator row in place.
          expected(y, x) = accumulateByFormula(accumulator(y, x), classes(y, x), level, decay);
        }
        update.perform(y);
      }
      ASSERT_TRUE(sameImage(accumulator, expected)) << "decay " << decay;
    }
  }
}

}  // namespace
}  // namespace mfnr::test
