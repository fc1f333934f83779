#include "mfnr/deghost/averaging_weight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "mfnr/deghost/frame_weight.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/platform/simd.h"
#include "mfnr/platform/work_image.h"

namespace mfnr {
namespace {

// A pixel of the map depends only on how many frames have weight 1, 2 and 3 there. These counts are
// the three digits of its tally, which indexes a table.
constexpr int kTallyBase = kMaxBlendedFrames + 1;
constexpr int kTallyOfOne = 1;
constexpr int kTallyOfTwo = kTallyBase;
constexpr int kTallyOfThree = kTallyBase * kTallyBase;
using TallyTable = std::array<uint8_t, kTallyOfThree * kTallyBase>;

// The share of a frame's noise variance that is left in a weighted mean, in 256ths: the sum of the
// squared normalised weights, or 256 / the effective number of frames.
int varianceShare(int ones, int twos, int threes) {
  const int reciprocal = kWeightSumReciprocals[ones + 2 * twos + 3 * threes];
  const auto squareQ15 = [&](int weight) {
    const int normalised = std::min(weight * reciprocal, INT16_MAX);
    return (normalised * normalised + (1 << 14)) >> 15;
  };
  const int sum = ones * squareQ15(1) + twos * squareQ15(2) + threes * squareQ15(3);
  return std::min((sum + (1 << 6)) >> 7, 255);
}

// 256 * sqrt(effective frames / (frames + bin * noiseSigma)) for every variance share. The bins
// divide the shares into frames * factor equal ranges.
std::array<uint8_t, 256> makeWeightTable(int frames, float noiseSigma, float factor) {
  const auto n = static_cast<float>(frames);
  const int binWidth = static_cast<int>(256.0 / std::fmax(n * factor, 1.0f));
  const float penaltyPerBin = noiseSigma / n;

  std::array<uint8_t, 256> table{};
  for (int share = 1; share < 256; ++share) {
    const double bin = binWidth > 0 ? (share - 1) / binWidth : 0;
    const auto noiseLeft = static_cast<float>(std::sqrt(share / 256.0));
    const auto penalty = static_cast<float>(bin * penaltyPerBin + 1.0);
    const auto weight = static_cast<float>(1.0 / noiseLeft / std::sqrt(n * penalty));
    table[share] = roundToEvenSaturated<uint8_t>(weight * 256.0f);
  }
  return table;
}

TallyTable makeTallyTable(int frames, float noiseSigma, float factor) {
  const auto weights = makeWeightTable(frames, noiseSigma, factor);
  TallyTable table{};
  for (int threes = 0; threes <= frames; ++threes) {
    for (int twos = 0; threes + twos <= frames; ++twos) {
      for (int ones = 0; threes + twos + ones <= frames; ++ones) {
        const int tally = ones * kTallyOfOne + twos * kTallyOfTwo + threes * kTallyOfThree;
        table[tally] = weights[varianceShare(ones, twos, threes)];
      }
    }
  }
  return table;
}

void tallyRow(std::span<const uint8_t* const> masks, uint16_t* tallies, size_t n) {
  // By frame weight. The upper byte of a lane looks up entry 0, and so stays 0.
  alignas(16) static constexpr uint8_t kTallies[16] = {0, kTallyOfOne, kTallyOfTwo, kTallyOfThree};
  const auto table = hn::LoadDup128(hn::ScalableTag<uint8_t>(), kTallies);
  forEachVector<uint16_t>(n, [&](auto d, size_t x) {
    const hn::Repartition<uint8_t, decltype(d)> bytes;
    auto tally = hn::Zero(d);
    for (const uint8_t* mask : masks) {
      const auto weight = frameWeight(loadWidened(d, mask + x));
      tally += hn::BitCast(d, hn::TableLookupBytes(table, hn::BitCast(bytes, weight)));
    }
    hn::StoreU(tally, d, tallies + x);
  });
}

}  // namespace

cv::Mat bcvComputeMotionAveragingWeight(const std::vector<cv::Mat>& masks, float noiseSigma,
                                        float motionAveragingFactor) {
  const int frames = static_cast<int>(std::min(masks.size(), kMaxBlendedFrames));
  const TallyTable table = makeTallyTable(frames, noiseSigma, motionAveragingFactor);

  cv::Mat map = makeWorkImage(masks[0].size(), CV_8UC1);
  std::vector<const uint8_t*> rows(frames);
  std::vector<uint16_t> tallies(map.cols);
  for (int y = 0; y < map.rows; ++y) {
    for (int i = 0; i < frames; ++i) rows[i] = masks[i].ptr(y);
    tallyRow(rows, tallies.data(), tallies.size());
    std::ranges::transform(tallies, map.ptr(y), [&](uint16_t tally) { return table[tally]; });
  }
  return map;
}

}  // namespace mfnr
