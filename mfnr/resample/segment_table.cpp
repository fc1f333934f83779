#include "mfnr/resample/segment_table.h"

#include <algorithm>
#include <cmath>

#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

constexpr hn::ScalableTag<uint8_t> kBytes;
constexpr hn::RebindToSigned<decltype(kBytes)> kSignedBytes;
using Bytes = hn::Vec<decltype(kBytes)>;
using SignedBytes = hn::Vec<decltype(kSignedBytes)>;

// One byte per segment, in registers. A shuffle reaches 16 of them.
class SegmentLookup {
 public:
  explicit SegmentLookup(const uint8_t* entries)
      : _lower(hn::LoadDup128(kBytes, entries)), _upper(hn::LoadDup128(kBytes, entries + 16)) {}

  SignedBytes operator()(Bytes v) const {
    const Bytes index = hn::ShiftRight<3>(v) & hn::Set(kBytes, 15);
    return hn::IfNegativeThenElse(hn::BitCast(kSignedBytes, v),
                                  hn::BitCast(kSignedBytes, hn::TableLookupBytes(_upper, index)),
                                  hn::BitCast(kSignedBytes, hn::TableLookupBytes(_lower, index)));
  }

 private:
  Bytes _lower;
  Bytes _upper;
};

// (slope * (v % 8) + 4) >> 3, which fits a byte. There is no byte multiply, so the even and the odd
// bytes each take the Q15 product of slope << 8 and (v % 8) << 4.
SignedBytes riseInSegment(SignedBytes slope, Bytes v) {
  const hn::Repartition<int16_t, decltype(kBytes)> d;
  const auto slopes = hn::BitCast(d, slope);
  const auto inputs = hn::BitCast(d, v);
  const auto lowByte = hn::Set(d, 0xff);
  const auto step = hn::Set(d, 7 << 4);
  const auto even = hn::MulFixedPoint15(hn::ShiftLeft<8>(slopes), hn::ShiftLeft<4>(inputs) & step);
  const auto odd =
      hn::MulFixedPoint15(hn::AndNot(lowByte, slopes), hn::ShiftRight<4>(inputs) & step);
  return hn::BitCast(kSignedBytes, (even & lowByte) | hn::ShiftLeft<8>(odd));
}

}  // namespace

SegmentTable makeSegmentTable(const std::array<uint8_t, 256>& table) {
  SegmentTable segments;
  for (size_t k = 0; k < segments.base.size(); ++k) {
    const float rise = table[8 * k + 7] - table[8 * k];
    segments.base[k] = table[8 * k];
    segments.slope[k] = static_cast<int8_t>(std::clamp(std::round(rise * 8 / 7), -128.0f, 127.0f));
  }
  return segments;
}

void bcvLUT8ApproxPerRow(const uint8_t* src, size_t n, const SegmentTable& table, uint8_t* dst) {
  const SegmentLookup base(table.base.data());
  const SegmentLookup slope(reinterpret_cast<const uint8_t*>(table.slope.data()));
  const auto map = [&](const uint8_t* from, uint8_t* to) {
    // Shifted down by 128, the clamp to a byte is that of a signed saturating add.
    const SignedBytes bias = hn::SignBit(kSignedBytes);
    const Bytes v = hn::LoadU(kBytes, from);
    const SignedBytes sum = hn::SaturatedAdd(base(v) ^ bias, riseInSegment(slope(v), v));
    hn::StoreU(hn::BitCast(kBytes, sum ^ bias), kBytes, to);
  };

  constexpr size_t kLanes = hn::MaxLanes(kBytes);
  size_t x = 0;
  for (; x + kLanes <= n; x += kLanes) map(src + x, dst + x);
  if (x == n) return;

  std::array<uint8_t, kLanes> rest{};
  std::copy(src + x, src + n, rest.begin());
  map(rest.data(), rest.data());
  std::copy_n(rest.begin(), n - x, dst + x);
}

}  // namespace mfnr
