/*
 * Checks how the accumulator's box size falls with the number of stirring pixels and stops at the
 * image's shorter side.
 */
#include "mfnr/deghost/blur_sizes.h"

#include <gtest/gtest.h>

namespace mfnr::test {
namespace {

TEST(BlurSizes, TheAccumulatorBlurHalvesAsOnePercentOfThePixelsStir) {
  MfnrDeghostingStates states{};
  states.accumBlurDivisor = 10;
  const BlurSizes sizes({250, 200}, states, 4);
  // The base is 250 / 10 = 25. With 250 of 50,000 pixels, half of one percent, 12 comes off twice
  // the base, leaving 38.
  for (const auto& [stirring, size] :
       {std::pair{0, 50}, {250, 38}, {499, 26}, {500, 25}, {50'000, 25}}) {
    EXPECT_EQ(sizes.accumulator(stirring), size) << stirring;
  }

  states.accumBlurDivisor = 1e-30f;
  const BlurSizes huge({12'000, 11'000}, states, 4);
  EXPECT_EQ(huge.accumulator(12'000 * 11'000), 10'999);
}

}  // namespace
}  // namespace mfnr::test
