/*
 * Checks the sigmas derived from the strength settings, the region, the frame count and the
 * measured noise against fixed numbers.
 */
#include "mfnr/engine/denoise_strength.h"

#include <gmock/gmock.h>

namespace mfnr::test {
namespace {

TEST(DenoiseStrength, FollowsTheSettingsTheNoiseAndTheFrameCount) {
  // In these cases the luma spatial sigma is the range sigma times the region's longer side over
  // 1000, upright or not: 6 * 3.98 = 23.88. For chroma that factor is divided by 6: 3 * 3.98 / 6 =
  // 1.99.
  const struct {
    float luma, chroma;
    cv::Size region;
    size_t frames;
    float noiseSigma;
    std::array<float, 4> sigmas;
  } cases[] = {
      {1.0f, 0.5f, {3980, 2984}, 1, -1.0f, {23.88f, 6.0f, 1.99f, 3.0f}},
      {0.0f, 0.5f, {2984, 3980}, 1, -1.0f, {8.955f, 2.25f, 1.4925f, 2.25f}},
      {1.0f, 0.5f, {3980, 2984}, 3, 6.0f, {20.680687f, 5.1961522f, 1.7233906f, 2.5980761f}},
      {1.0f, 1.0f, {4000, 3000}, 4, 20.0f, {36.0f, 9.0f, 6.0f, 9.0f}},
      {0.0f, 1.0f, {4000, 3000}, 4, 20.0f, {0.0f, 0.0f, 6.0f, 9.0f}},
  };
  for (const auto& c : cases) {
    const auto [luma, chroma] =
        denoiseSigmasFor({1.5f, c.luma, c.chroma}, c.region, c.frames, c.noiseSigma);
    EXPECT_THAT((std::array{luma.spatial, luma.range, chroma.spatial, chroma.range}),
                testing::Pointwise(testing::FloatEq(), c.sigmas));
  }
}

}  // namespace
}  // namespace mfnr::test
