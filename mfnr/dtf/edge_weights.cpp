#include "mfnr/dtf/edge_weights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "mfnr/dtf/tile_layout.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// Rows are converted in runs whose intermediate values stay in the first-level cache.
constexpr size_t kRun = 1024;

// Every weight has become 0 by this many halvings.
constexpr int kMaxHalvings = 10;

// Splits each exponent into its whole part, the halvings, and its fraction. `mask` may be null.
void exponentRow(const uint8_t* gradient, const uint8_t* mask, WeightExponent exponent,
                 uint16_t* halvings, uint8_t* fraction, size_t n) {
  forEachVector<uint16_t>(n, [&](auto du, size_t x) {
    const hn::RebindToSigned<decltype(du)> d;
    const auto rise = loadWidened(du, gradient + x) * hn::Set(du, exponent.range);
    const auto sum = hn::SaturatedAdd(rise, hn::Set(du, exponent.spatial));
    auto e = hn::BitCast(d, hn::Min(sum, hn::Set(du, INT16_MAX)));
    if (mask) e = hn::MulFixedPoint15(e, hn::ShiftLeft<7>(loadWidened(d, mask + x)));

    const auto whole = hn::Min(hn::ShiftRight<8>(e), hn::Set(d, kMaxHalvings));
    hn::StoreU(hn::BitCast(du, whole), du, halvings + x);
    storeNarrowed(e & hn::Set(d, 255), d, fraction + x);
  });
}

// Divides each weight by 2^halvings, rounding halves up.
void halveRow(uint8_t* weight, const uint16_t* halvings, size_t n) {
  forEachVector<uint16_t>(n, [&](auto du, size_t x) {
    const hn::RebindToSigned<decltype(du)> d;
    const auto twice = hn::ShiftLeft<1>(loadWidened(du, weight + x)) >> hn::LoadU(du, halvings + x);
    storeNarrowed(hn::BitCast(d, hn::AverageRound(twice, hn::Zero(du))), d, weight + x);
  });
}

void squareRow(uint8_t* weight, size_t n) {
  for (size_t x = 0; x < n; ++x)
    weight[x] = static_cast<uint16_t>(weight[x] * weight[x] + 128) >> 8;
}

}  // namespace

SegmentTable makeWeightTable() {
  std::array<uint8_t, 256> weights;
  for (size_t i = 0; i < weights.size(); ++i) {
    weights[i] = roundToEvenSaturated<uint8_t>(std::exp2(static_cast<float>(i) / -256) * 256);
  }
  return makeSegmentTable(weights);
}

WeightExponent WeightExponent::fromSigmas(double sigmaS, double sigmaR, int numIter) {
  // The sigma halves with each iteration, and the variances add up to the one asked for: this is
  // the first iteration's share. The roundings to single precision are part of the result.
  const double share = std::exp2(numIter - 1.0) * std::numbers::sqrt3_v<float> /
                       std::sqrt(std::exp2(2.0 * numIter) - 1);
  const double decay = std::numbers::sqrt2_v<float> / static_cast<float>(share) / std::numbers::ln2;
  return {.spatial = roundToEvenSaturated<uint16_t>(decay / sigmaS * 256),
          .range = roundToEvenSaturated<uint8_t>(decay / sigmaR * 256)};
}

RowOpCalcWeight::RowOpCalcWeight(cv::Mat& alpha, const SegmentTable& table, WeightExponent exponent,
                                 const cv::Mat& maskRing)
    : RowOperationBase({.rows = alpha.rows}),
      _alpha(alpha),
      _mask(maskRing),
      _table(table),
      _exponent(exponent) {}

void RowOpCalcWeight::perform(unsigned row) {
  uint8_t* alpha = _alpha.ptr(row);
  const uint8_t* mask = _mask.empty() ? nullptr : _mask.ptr(row % _mask.rows);
  const size_t length = _alpha.cols * kTileLanes;

  HWY_ALIGN uint16_t halvings[kRun];
  HWY_ALIGN uint8_t fraction[kRun];
  for (size_t x = 0; x < length; x += kRun) {
    const size_t n = std::min(kRun, length - x);
    exponentRow(alpha + x, mask ? mask + x : nullptr, _exponent, halvings, fraction, n);
    bcvLUT8ApproxPerRow(fraction, n, _table, alpha + x);
    halveRow(alpha + x, halvings, n);
  }
}

RowOpSquareAlphaMask::RowOpSquareAlphaMask(cv::Mat& alpha)
    : RowOperationBase({.rows = alpha.rows}), _alpha(alpha) {}

void RowOpSquareAlphaMask::perform(unsigned row) {
  squareRow(_alpha.ptr(row), _alpha.cols * kTileLanes);
}

}  // namespace mfnr
