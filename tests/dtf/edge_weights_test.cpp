/*
 * Checks how sigmas fold into exponents and how RowOpCalcWeight turns gradients into weights, the
 * latter against plainWeight for all 65,536 pairs of gradient and mask value.
 */
#include "mfnr/dtf/edge_weights.h"

#include <gtest/gtest.h>

#include "tests/dtf/plain_dt_filter.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

TEST(EdgeWeights, SigmasFoldIntoKnownExponents) {
  // For three iterations the factor is 2.3374: divided by 20 and times 256 it gives 29.9, so 30,
  // and divided by 6 it gives 99.7, so 100.
  const WeightExponent usual = WeightExponent::fromSigmas(20, 6, 3);
  EXPECT_EQ(usual.spatial, 30);
  EXPECT_EQ(usual.range, 100);

  // Here the factor is 2.0403, which gives 522 for both; the range exponent is cut off at 255.
  const WeightExponent steepest = WeightExponent::fromSigmas(1, 1, 1);
  EXPECT_EQ(steepest.spatial, 522);
  EXPECT_EQ(steepest.range, 255);
}

TEST(EdgeWeights, EveryGradientUnderEveryMaskValueGetsItsWeight) {
  cv::Mat1b gradients(256, 256);
  for (int x = 0; x < 256; ++x) gradients.col(x) = x;
  const cv::Mat1b maskValues = gradients.t();

  // The last two pass the ends of the signed and of the unsigned 16-bit range.
  for (const WeightExponent exponent : {WeightExponent{0, 1}, {30, 9}, {30, 200}, {598, 255}}) {
    for (const bool masked : {false, true}) {
      cv::Mat1b expected(gradients.size());
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          expected(y, x) = plainWeight(exponent.spatial + exponent.range * x, masked ? y : -1);
        }
      }

      // The operation overwrites the gradients with weights, eight pixels to an element, so it
      // gets a clone and `gradients` stays intact for the next round.
      cv::Mat alpha = cv::Mat(gradients.clone()).reshape(8);
      RowOpCalcWeight op(alpha, makeWeightTable(), exponent,
                         masked ? cv::Mat(maskValues).reshape(8) : cv::Mat());
      for (int row = 0; row < alpha.rows; ++row) op.perform(row);
      EXPECT_TRUE(sameImage(alpha.reshape(1), expected)) << +exponent.range << " " << masked;
    }
  }
}

}  // namespace
}  // namespace mfnr::test
