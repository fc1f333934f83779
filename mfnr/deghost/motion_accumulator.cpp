#include "mfnr/deghost/motion_accumulator.h"

#include <algorithm>
#include <cmath>

#include "mfnr/deghost/variance_classes.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

float logistic(float x) { return static_cast<float>(1.0 - 1.0 / (std::exp(x) + 1.0f)); }

// trunc((1 - decay) * level + decay * old), clamped to a byte. A decay that is not finite can make
// NaN, which counts as 0.
template <typename D>
HWY_INLINE hn::Vec<D> decayTowards(D d, hn::Vec<D> old, hn::Vec<D> level, float decay) {
  const hn::RebindToFloat<D> df;
  const auto target = hn::ConvertTo(df, level);
  const auto pull = hn::IfThenZeroElse(target == hn::Zero(df), hn::Set(df, 1.0f - decay) * target);
  const auto sum = pull + hn::Set(df, decay) * hn::ConvertTo(df, old);
  return hn::ConvertTo(d, hn::IfThenElseZero(sum > hn::Zero(df), hn::Min(sum, hn::Set(df, 255))));
}

void accumulateRow(const uint8_t* a, const uint8_t* b, const uint8_t* classes, const int32_t* table,
                   float decay, uint8_t* accumulator, size_t n) {
  forEachVector<int32_t>(n, [&](auto d, size_t x) {
    const auto variance = loadWidened(d, classes + x);
    const auto old = loadWidened(d, accumulator + x);
    // Most of a picture has been still all along.
    if (hn::AllTrue(d, (variance | old) == hn::Zero(d))) return;

    const auto middle = variance == hn::Set(d, kMiddleVariance);
    auto level = hn::IfThenElseZero(variance == hn::Set(d, kHighVariance), hn::Set(d, 255));
    if (!hn::AllFalse(d, middle)) {
      const auto difference = hn::Abs(loadWidened(d, a + x) - loadWidened(d, b + x));
      level = hn::IfThenElse(middle, hn::GatherIndex(d, table, difference), level);
    }
    const auto updated = hn::IfThenElse(old > level, decayTowards(d, old, level, decay), level);
    storeNarrowed(updated, d, accumulator + x);
  });
}

void thresholdRow(const uint8_t* src, uint8_t threshold, uint8_t* dst, size_t n) {
  for (size_t x = 0; x < n; ++x) dst[x] = src[x] > threshold ? 255 : 0;
}

}  // namespace

std::array<uint8_t, 256> makeDifferenceTable(float center, float width, float gain) {
  const float stillnessOfZero = logistic(center / width);
  std::array<uint8_t, 256> table;
  for (int v = 0; v < 256; ++v) {
    const float difference = truncateSaturated<uint8_t>(v * gain);
    const float stillness = logistic((center - difference) / width);
    table[v] = 255 - roundToEvenSaturated<uint8_t>(stillness / stillnessOfZero * 255.0f);
  }
  return table;
}

RowOpAbsDiffLut::RowOpAbsDiffLut(const cv::Mat& a, const cv::Mat& b,
                                 const std::array<uint8_t, 256>& table, cv::Mat& accumulator,
                                 const cv::Mat& classMap, float decay)
    : RowOperationBase({.rows = a.rows}),
      _srcA(a),
      _srcB(b),
      _accum(accumulator),
      _classMap(classMap),
      _decay(decay) {
  std::ranges::copy(table, _lut.begin());
}

void RowOpAbsDiffLut::perform(unsigned row) {
  accumulateRow(_srcA.ptr(row), _srcB.ptr(row), _classMap.ptr(row), _lut.data(), _decay,
                _accum.ptr(row), _srcA.cols);
}

RowOpThreshold::RowOpThreshold(const cv::Mat& src, uint8_t threshold, cv::Mat& dst)
    : RowOperationBase({.rows = src.rows}), _src(src), _thresh(threshold), _dst(dst) {}

void RowOpThreshold::perform(unsigned row) {
  thresholdRow(_src.ptr(row), _thresh, _dst.ptr(row), _src.cols);
}

}  // namespace mfnr
