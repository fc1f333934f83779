#include "mfnr/resample/warp_rows.h"

#include <algorithm>
#include <array>
#include <optional>

#include "mfnr/platform/saturate.h"
#include "mfnr/platform/simd.h"

// A row is cut into runs of one 16-bit vector. Between hand-held frames, the source positions of a
// run stray less than a pixel from a straight piece of a source row. Such a run needs no gather: it
// loads that piece and its neighbours whole, and each lane selects among them. Any other run, and
// one at the border, is sampled pixel by pixel from the same positions, with the same result.

namespace mfnr {
namespace {

constexpr hn::ScalableTag<float> kFloats;
constexpr hn::ScalableTag<int32_t> kInts;
constexpr hn::ScalableTag<uint16_t> kWords;
using Floats = hn::Vec<decltype(kFloats)>;
using Ints = hn::Vec<decltype(kInts)>;
using Words = hn::Vec<decltype(kWords)>;

constexpr int kRunLength = hn::MaxLanes(kWords);
constexpr int kPixel = 256;  // in the fixed point of positions and weights

// Source positions of every second pixel of a run.
struct Positions {
  Floats u;
  Floats v;
};

// The homography along one destination row. The grouping decides the last bits of a position.
class RowMapping {
 public:
  RowMapping(const float* h, float y)
      : _u{h[0], h[1] * y + h[2]}, _v{h[3], h[4] * y + h[5]}, _w{h[6], h[7] * y + h[8]} {}

  // Of the pixels x, x + 2, x + 4 and so on.
  Positions operator()(size_t x) const {
    const Ints columns =
        hn::Set(kInts, static_cast<int32_t>(x)) + hn::ShiftLeft<1>(hn::Iota(kInts, 0));
    const Floats xs = hn::ConvertTo(kFloats, columns);
    const Floats reciprocal = hn::Set(kFloats, 1.0f) / _w.at(xs);
    return {_u.at(xs) * reciprocal, _v.at(xs) * reciprocal};
  }

 private:
  struct Line {
    float slope;
    float offset;
    Floats at(Floats x) const { return hn::Set(kFloats, slope) * x + hn::Set(kFloats, offset); }
  };

  Line _u, _v, _w;
};

// A run whose lane i lies within two pixels to the right of and below source pixel origin + i.
struct StraightRun {
  const uint8_t* origin;
  Words right;  // 0 .. 2 * kPixel - 1
  Words down;
};

template <typename Sampler>
HWY_INLINE std::optional<StraightRun> findStraightRun(const WarpSource& src, Positions even,
                                                      Positions odd) {
  const auto toFixed = [](Floats p) { return hn::ConvertTo(kInts, p * hn::Set(kFloats, kPixel)); };
  const Ints evenU = toFixed(even.u);
  const Ints evenV = toFixed(even.v);

  // The origin leaves the middle pixel at least half a pixel of room on each side.
  constexpr int kMiddle = kRunLength / 2;
  const auto originOf = [](Ints p) {
    return (int64_t{hn::ExtractLane(p, kMiddle / 2)} - kPixel / 2) >> 8;
  };
  const int64_t x = originOf(evenU) - kMiddle;
  const int64_t y = originOf(evenV);
  // Far enough from where positions saturate.
  constexpr int kMaxExtent = 1 << 22;
  if (x < 0 || x + kRunLength + Sampler::kSupport > std::min(src.width, kMaxExtent) || y < 0 ||
      y + Sampler::kSupport >= std::min(src.height, kMaxExtent)) {
    return std::nullopt;
  }

  const Ints left = hn::Set(kInts, x * kPixel) + hn::Iota(kInts, 0) * hn::Set(kInts, 2 * kPixel);
  const Ints top = hn::Set(kInts, y * kPixel);
  const Ints evenRight = evenU - left;
  const Ints oddRight = toFixed(odd.u) - left - hn::Set(kInts, kPixel);
  const Ints evenDown = evenV - top;
  const Ints oddDown = toFixed(odd.v) - top;
  const Ints excess =
      hn::AndNot(hn::Set(kInts, 2 * kPixel - 1), evenRight | oddRight | evenDown | oddDown);
  if (!hn::AllTrue(kInts, excess == hn::Zero(kInts))) return std::nullopt;

  const auto interleave = [](Ints a, Ints b) {
    return hn::BitCast(kWords, a | hn::ShiftLeft<16>(b));
  };
  return StraightRun{src.pixels + y * src.stride + x * Sampler::kPixelBytes,
                     interleave(evenRight, oddRight), interleave(evenDown, oddDown)};
}

auto isInSecondPixel(Words offset) { return hn::TestBit(offset, hn::Set(kWords, kPixel)); }

bool isBelow(int index, int limit) { return index >= 0 && index < limit; }

struct BilinearSampler {
  static constexpr int kPixelBytes = 1;
  static constexpr int kSupport = 2;  // source pixels per result, each way
  static constexpr float kBias = 0.0f;

  void sampleRun(const StraightRun& run, uint8_t* dst) const {
    const auto isRight = isInSecondPixel(run.right);
    const auto isDown = isInSecondPixel(run.down);
    const auto pick = [&](size_t dy, size_t dx) {
      const auto inRow = [&](size_t y) {
        const uint8_t* from = run.origin + y * src.stride + dx;
        return hn::IfThenElse(isRight, loadWidened(kWords, from + 1), loadWidened(kWords, from));
      };
      return hn::IfThenElse(isDown, inRow(dy + 1), inRow(dy));
    };
    const Words fx = run.right & hn::Set(kWords, kPixel - 1);
    const Words fy = run.down & hn::Set(kWords, kPixel - 1);
    const Words w11 = hn::ShiftRight<8>(fx * fy);
    const Words w01 = fx - w11;
    const Words w10 = fy - w11;
    const Words w00 = hn::Set(kWords, kPixel) - fx - w10;
    const Words sum = w00 * pick(0, 0) + w01 * pick(0, 1) + w10 * pick(1, 0) + w11 * pick(1, 1);
    const hn::RebindToSigned<decltype(kWords)> d;
    storeNarrowed(hn::BitCast(d, hn::ShiftRight<8>(sum + hn::Set(kWords, kPixel / 2))), d, dst);
  }

  void samplePixel(float u, float v, uint8_t* dst) const {
    const int x = truncateSaturated<int>(u);
    const int y = truncateSaturated<int>(v);
    if (!isBelow(x, src.width - 1) || !isBelow(y, src.height - 1)) {
      *dst = 0;
      return;
    }
    const uint8_t* upper = src.pixels + y * src.stride + x;
    const uint8_t* lower = upper + src.stride;
    const unsigned fx = truncateSaturated<uint32_t>(u * kPixel) % kPixel;
    const unsigned fy = truncateSaturated<uint32_t>(v * kPixel) % kPixel;
    const unsigned w11 = fx * fy / kPixel;
    const unsigned sum = (kPixel - fx - fy + w11) * upper[0] + (fx - w11) * upper[1] +
                         (fy - w11) * lower[0] + w11 * lower[1];
    *dst = (sum + kPixel / 2) / kPixel;
  }

  WarpSource src;
};

struct NearestPairSampler {
  static constexpr int kPixelBytes = 2;
  static constexpr int kSupport = 1;
  static constexpr float kBias = 0.5f;  // makes truncation round

  void sampleRun(const StraightRun& run, uint8_t* dst) const {
    const hn::Repartition<uint8_t, decltype(kWords)> bytes;
    const auto load = [&](const uint8_t* from) {
      return hn::BitCast(kWords, hn::LoadU(bytes, from));
    };
    const auto inRow = [&](const uint8_t* from) {
      return hn::IfThenElse(isInSecondPixel(run.right), load(from + kPixelBytes), load(from));
    };
    const Words pairs = hn::IfThenElse(isInSecondPixel(run.down), inRow(run.origin + src.stride),
                                       inRow(run.origin));
    hn::StoreU(hn::BitCast(bytes, pairs), bytes, dst);
  }

  void samplePixel(float u, float v, uint8_t* dst) const {
    const int x = truncateSaturated<int>(u);
    const int y = truncateSaturated<int>(v);
    if (isBelow(x, src.width) && isBelow(y, src.height)) {
      std::copy_n(src.pixels + y * src.stride + size_t{kPixelBytes} * x, kPixelBytes, dst);
    } else {
      std::fill_n(dst, kPixelBytes, fill);
    }
  }

  WarpSource src;
  uint8_t fill;
};

template <typename Sampler>
void samplePixels(const Sampler& sampler, Positions even, Positions odd, size_t n, uint8_t* dst) {
  std::array<float, kRunLength> u, v;
  hn::StoreInterleaved2(even.u, odd.u, kFloats, u.data());
  hn::StoreInterleaved2(even.v, odd.v, kFloats, v.data());
  for (size_t i = 0; i < n; ++i) sampler.samplePixel(u[i], v[i], dst + i * Sampler::kPixelBytes);
}

template <typename Sampler>
void warpRow(const Sampler sampler, const RowMapping mapping, size_t width, uint8_t* dst) {
  const auto positionsFrom = [&](size_t x) -> Positions {
    const auto [u, v] = mapping(x);
    if constexpr (Sampler::kBias == 0) return {u, v};
    return {u + hn::Set(kFloats, Sampler::kBias), v + hn::Set(kFloats, Sampler::kBias)};
  };
  for (size_t x = 0; x < width; x += kRunLength, dst += kRunLength * Sampler::kPixelBytes) {
    const Positions even = positionsFrom(x);
    const Positions odd = positionsFrom(x + 1);
    const size_t n = std::min<size_t>(kRunLength, width - x);
    if (const auto run = findStraightRun<Sampler>(sampler.src, even, odd); run && n == kRunLength) {
      sampler.sampleRun(*run, dst);
    } else {
      samplePixels(sampler, even, odd, n, dst);
    }
  }
}

}  // namespace

void bcv1ChannelWarpPerspectiveBLu8CommonPerRow(WarpSource src, const float* h, size_t dstWidth,
                                                int y, uint8_t* dst) {
  warpRow(BilinearSampler{src}, RowMapping(h, static_cast<float>(y)), dstWidth, dst);
}

void bcv2ChannelWarpPerspectiveNNu8CommonPerRow(WarpSource src, const float* h, size_t dstWidth,
                                                int y, uint8_t* dst, uint8_t fill) {
  warpRow(NearestPairSampler{src, fill}, RowMapping(h, static_cast<float>(y)), dstWidth, dst);
}

}  // namespace mfnr
