/*
 * Finds the pairs of a set that a homography maps to within a squared distance, writes their
 * indices to the caller's buffer and adds up a cost. Both public functions run the same loop,
 * which gathers four pairs at a time through the index list, judges them in vector lanes and then
 * tallies them one by one.
 */
#include "mfnr/registration/homography_evaluation.h"

#include <algorithm>
#include <array>

#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

constexpr size_t kGroup = 4;
constexpr hn::FixedTag<float, kGroup> kFloats;
using Floats = hn::Vec<decltype(kFloats)>;

struct Points {
  Floats x;
  Floats y;
};

HWY_INLINE Points gather(const cv::Point2f* points, const uint32_t* indices) {
  const auto load = [&](int k) {
    // Loads x and y together, as y follows x in cv::Point2f; the even and odd lanes of the joined
    // points then give x0 to x3 and y0 to y3.
    return hn::LoadU(hn::FixedTag<float, 2>(), &points[indices[k]].x);
  };
  const Floats low = hn::Combine(kFloats, load(1), load(0));
  const Floats high = hn::Combine(kFloats, load(3), load(2));
  return {hn::ConcatEven(kFloats, high, low), hn::ConcatOdd(kFloats, high, low)};
}

struct Verdicts {
  std::array<uint32_t, kGroup> isInlier;  // 1 or 0
  std::array<float, kGroup> cost;
};

// The test is multiplied through by w, so that w = 0 simply makes an outlier.
HWY_INLINE Verdicts judge(Points from, Points to, const cv::Matx33f& h, float threshold,
                          float penalty) {
  const auto all = [](float value) { return hn::Set(kFloats, value); };
  const auto mapped = [&](int row) {
    return all(h(row, 0)) * from.x + all(h(row, 1)) * from.y + all(h(row, 2));
  };
  const Floats w = mapped(2);
  const Floats errorX = mapped(0) - to.x * w;
  const Floats errorY = mapped(1) - to.y * w;
  const Floats error = errorX * errorX + errorY * errorY;
  const auto isInlier = error < all(threshold) * (w * w);

  Verdicts verdicts;
  const hn::RebindToUnsigned<decltype(kFloats)> flags;
  // A true lane has all 32 bits set, so the shift by 31 leaves 1; a false one leaves 0.
  const auto allOnes = hn::BitCast(flags, hn::VecFromMask(kFloats, isInlier));
  hn::StoreU(hn::ShiftRight<31>(allOnes), flags, verdicts.isInlier.data());
  // At w = 2, an error of 4 is a squared distance of 1. Where w = 0 the quotient is discarded for
  // the penalty.
  hn::StoreU(hn::IfThenElse(isInlier, error / (w * w), all(penalty)), kFloats,
             verdicts.cost.data());
  return verdicts;
}

struct Tally {
  size_t inliers;
  float cost;
};

// The costs are added one by one in list order: their rounding decides between close models.
// Inlined, so that a caller without use for them does not pay for them.
HWY_INLINE Tally evaluate(const bcvCorrespondences& set, cv::Matx33f homography, float threshold,
                          uint32_t* inliers, float penalty, float initialCost) {
  Tally tally{0, initialCost};
  const auto countGroup = [&](const uint32_t* indices, size_t used) {
    const Verdicts verdicts =
        judge(gather(set.pts1, indices), gather(set.pts2, indices), homography, threshold, penalty);
    for (size_t k = 0; k < used; ++k) {
      // An outlier's index is written too, but the next one overwrites it: 7, 9, 4 with verdicts
      // 1, 0, 1 leave 7, 4. Room for the inliers alone may therefore be too little; room for the
      // whole set is enough.
      inliers[tally.inliers] = indices[k];
      tally.inliers += verdicts.isInlier[k];
      tally.cost += verdicts.cost[k];
    }
  };

  std::span<const uint32_t> rest = set.indices;
  for (; rest.size() >= kGroup; rest = rest.subspan(kGroup)) countGroup(rest.data(), kGroup);
  if (!rest.empty()) {
    // The unused lanes read pair 0, and `used` keeps their verdicts out of the tally.
    std::array<uint32_t, kGroup> padded{};
    std::ranges::copy(rest, padded.begin());
    countGroup(padded.data(), rest.size());
  }
  return tally;
}

}  // namespace

HWY_FLATTEN size_t bcvGeomHomographyEvaluatef32(const bcvCorrespondences& set,
                                                const cv::Matx33f& homography, float threshold,
                                                uint32_t* inliers) {
  return evaluate(set, homography, threshold, inliers, 0.0f, 0.0f).inliers;
}

HWY_FLATTEN size_t bcvGeomHomographyEvaluateMsacf32(const bcvCorrespondences& set,
                                                    const cv::Matx33f& homography, float threshold,
                                                    uint32_t* inliers, float penalty, float& cost) {
  const Tally tally = evaluate(set, homography, threshold, inliers, penalty, cost);
  // The sum began at the incoming `cost`, while the divisor is the size of this set alone.
  cost = tally.cost / static_cast<float>(set.indices.size());
  return tally.inliers;
}

}  // namespace mfnr
