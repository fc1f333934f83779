#include "mfnr/resample/warp_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <hwy/cache_control.h>

#include "mfnr/platform/simd.h"

// A row is sampled in runs of one 16-bit vector. Between hand-held frames, the source positions of
// a run stray less than a pixel from a straight piece of a source row. Such a run loads that piece
// and its neighbours whole, and each lane selects among them. Any other run, and one at the border,
// gathers the same pixels one by one.

namespace mfnr {
namespace {

constexpr hn::ScalableTag<float> kFloats;
constexpr hn::ScalableTag<int32_t> kInts;
constexpr hn::ScalableTag<uint16_t> kWords;
constexpr hn::ScalableTag<int16_t> kSignedWords;
constexpr hn::ScalableTag<uint8_t> kBytes;
using Floats = hn::Vec<decltype(kFloats)>;
using Ints = hn::Vec<decltype(kInts)>;
using Words = hn::Vec<decltype(kWords)>;

// Positions and weights are in fixed point.
constexpr int kFractionBits = 8;
constexpr int kOne = 1 << kFractionBits;

constexpr int kRunLength = hn::MaxLanes(kWords);

// Mapping a stretch of the row before sampling it keeps the division's latency away from the loads.
constexpr size_t kStretchLength = 256;

// The source positions of a stretch, and those of one run in it.
struct Stretch {
  alignas(Ints) std::array<int32_t, kStretchLength> u;
  alignas(Ints) std::array<int32_t, kStretchLength> v;
};
struct Run {
  const int32_t* u;
  const int32_t* v;
};

// Truncates and saturates; NaN gives 0.
Ints toFixedPoint(Floats position) {
  const Floats scaled = position * hn::Set(kFloats, kOne);
  return hn::ConvertTo(kInts, hn::IfThenZeroElse(hn::IsNaN(position), scaled));
}

// Maps n pixels from (x, y) on, and more up to a whole run, and adds `bias` to both coordinates.
// The grouping of the arithmetic decides the last bits, so it is the same for every pixel.
HWY_INLINE void mapStretch(const float* h, size_t x, int y, size_t n, float bias,
                           Stretch& stretch) {
  const auto alongRow = [y](const float* coefficients) {
    const Floats slope = hn::Set(kFloats, coefficients[0]);
    const Floats start =
        hn::Set(kFloats, coefficients[1] * static_cast<float>(y) + coefficients[2]);
    return [=](Floats column) { return slope * column + start; };
  };
  const auto u = alongRow(h);
  const auto v = alongRow(h + 3);
  const auto w = alongRow(h + 6);
  const Floats biases = hn::Set(kFloats, bias);

  Ints columns = hn::Iota(kInts, 0) + hn::Set(kInts, x);
  for (size_t i = 0; i < hwy::RoundUpTo(n, kRunLength); i += hn::Lanes(kInts)) {
    const Floats column = hn::ConvertTo(kFloats, columns);
    const Floats reciprocal = hn::Set(kFloats, 1.0f) / w(column);
    hn::Store(toFixedPoint(u(column) * reciprocal + biases), kInts, &stretch.u[i]);
    hn::Store(toFixedPoint(v(column) * reciprocal + biases), kInts, &stretch.v[i]);
    columns += hn::Set(kInts, hn::Lanes(kInts));
  }
}

// Packs convert(coordinates, their lane numbers) of a run into one vector, saturating.
template <typename Convert>
HWY_INLINE Words packRun(const int32_t* coordinates, const Convert& convert) {
  const auto half = [&](int first) {
    return hn::DemoteTo(hn::Half<decltype(kSignedWords)>(),
                        convert(hn::Load(kInts, coordinates + first), hn::Iota(kInts, first)));
  };
  return hn::BitCast(kWords, hn::Combine(kSignedWords, half(kRunLength / 2), half(0)));
}

// Fetches source pixels for runs. A sample needs kSupport x kSupport pixels of kPixelBytes bytes;
// "its pixel" is the top left of these.
template <int kPixelBytes, int kSupport>
class Fetcher {
 public:
  // A run whose lane i lies less than two pixels to the right of and below pixel origin + i.
  struct StraightRun {
    const uint8_t* origin;
    Words right;
    Words down;
  };

  explicit Fetcher(WarpSource src)
      : _src(src), _columns(src.width - kSupport + 1), _rows(src.height - kSupport + 1) {}

  HWY_INLINE std::optional<StraightRun> asStraight(Run run) const {
    // The origin leaves the middle lane half a pixel of room or more on every side.
    constexpr int kMiddle = kRunLength / 2;
    const int64_t x = ((int64_t{run.u[kMiddle]} - kOne / 2) >> kFractionBits) - kMiddle;
    const int64_t y = (int64_t{run.v[kMiddle]} - kOne / 2) >> kFractionBits;
    if (x < 0 || x + kRunLength >= _columns || y < 0 || y + 1 >= _rows) return std::nullopt;

    const Words right = packRun(run.u, [x](Ints u, Ints lane) {
      return u - hn::Set(kInts, x * kOne) - hn::ShiftLeft<kFractionBits>(lane);
    });
    const Words down = packRun(run.v, [y](Ints v, Ints) { return v - hn::Set(kInts, y * kOne); });
    const Words beyond = hn::ShiftRight<kFractionBits + 1>(right | down);
    if (!hn::AllTrue(kWords, beyond == hn::Zero(kWords))) return std::nullopt;

    // A rolled row steps across the source's rows too often for the processor to fetch ahead. This
    // is what the next row's run will need beyond what this one loads.
    hwy::Prefetch(_address(x, std::min<int64_t>(y + kSupport + 1, _src.height - 1)));
    return StraightRun{_address(x, y), right, down};
  }

  // For each lane, the pixel dx to the right of and dy below its own.
  HWY_INLINE Words select(const StraightRun& run, int dx, int dy) const {
    const auto inRow = [&](int row) {
      const uint8_t* from = run.origin + row * _src.stride + dx * kPixelBytes;
      return hn::IfThenElse(_isInSecondPixel(run.right), _load(from + kPixelBytes), _load(from));
    };
    return hn::IfThenElse(_isInSecondPixel(run.down), inRow(dy + 1), inRow(dy));
  }

  // For each row of the support, its two bytes in each lane; `outside` where the source lacks any.
  std::array<Words, kSupport> gather(Run run, uint16_t outside) const {
    static_assert(kSupport * kPixelBytes == sizeof(uint16_t));
    alignas(Words) uint16_t lanes[kSupport][kRunLength];
    for (int i = 0; i < kRunLength; ++i) {
      // Division truncates, so a position between -1 and 0 lies in pixel 0.
      const int x = run.u[i] / kOne;
      const int y = run.v[i] / kOne;
      const bool isInside = x >= 0 && x < _columns && y >= 0 && y < _rows;
      for (int dy = 0; dy < kSupport; ++dy) {
        lanes[dy][i] = outside;
        if (isInside) std::memcpy(&lanes[dy][i], _address(x, y + dy), sizeof(uint16_t));
      }
    }
    std::array<Words, kSupport> rows;
    for (int dy = 0; dy < kSupport; ++dy) rows[dy] = hn::Load(kWords, lanes[dy]);
    return rows;
  }

 private:
  static auto _isInSecondPixel(Words offset) { return hn::TestBit(offset, hn::Set(kWords, kOne)); }

  static Words _load(const uint8_t* from) {
    if constexpr (kPixelBytes == 1) return loadWidened(kWords, from);
    return hn::BitCast(kWords, hn::LoadU(kBytes, from));
  }

  const uint8_t* _address(size_t x, size_t y) const {
    return _src.pixels + y * _src.stride + x * kPixelBytes;
  }

  WarpSource _src;
  int _columns;  // at which the support fits
  int _rows;
};

using LumaFetcher = Fetcher<1, 2>;
using ChromaFetcher = Fetcher<2, 1>;

// The weights add up to exactly one, so a flat area keeps its value and the sum fits 16 bits.
HWY_INLINE Words interpolate(Words p00, Words p01, Words p10, Words p11, Words u, Words v) {
  const Words fx = u & hn::Set(kWords, kOne - 1);
  const Words fy = v & hn::Set(kWords, kOne - 1);
  const Words w11 = hn::ShiftRight<kFractionBits>(fx * fy);
  const Words w01 = fx - w11;
  const Words w10 = fy - w11;
  const Words w00 = hn::Set(kWords, kOne) - fx - w10;
  const Words sum = w00 * p00 + w01 * p01 + w10 * p10 + w11 * p11;
  return hn::ShiftRight<kFractionBits>(sum + hn::Set(kWords, kOne / 2));
}

HWY_INLINE Words sampleBilinear(const LumaFetcher& src, Run run) {
  if (const auto straight = src.asStraight(run)) {
    const auto at = [&](int dx, int dy) { return src.select(*straight, dx, dy); };
    return interpolate(at(0, 0), at(1, 0), at(0, 1), at(1, 1), straight->right, straight->down);
  }
  const auto [upper, lower] = src.gather(run, 0);
  const auto first = [](Words pair) { return pair & hn::Set(kWords, 0xff); };
  const auto second = [](Words pair) { return hn::ShiftRight<8>(pair); };
  const auto fraction = [](Ints position, Ints) {
    return hn::Max(position, hn::Zero(kInts)) & hn::Set(kInts, kOne - 1);
  };
  return interpolate(first(upper), second(upper), first(lower), second(lower),
                     packRun(run.u, fraction), packRun(run.v, fraction));
}

HWY_INLINE Words sampleNearest(const ChromaFetcher& src, Run run, uint8_t fill) {
  if (const auto straight = src.asStraight(run)) return src.select(*straight, 0, 0);
  return src.gather(run, fill << 8 | fill)[0];
}

// Calls store(run, to) for each run of the row. A partial last one is stored aside and copied.
template <size_t kPixelBytes, typename Store>
HWY_INLINE void forEachRun(const float* h, size_t width, int y, float bias, uint8_t* dst,
                           const Store& store) {
  Stretch stretch;
  std::array<uint8_t, kRunLength * kPixelBytes> partial;
  for (size_t x = 0; x < width; x += kStretchLength) {
    const size_t n = std::min(kStretchLength, width - x);
    mapStretch(h, x, y, n, bias, stretch);
    for (size_t i = 0; i < n; i += kRunLength) {
      uint8_t* to = dst + (x + i) * kPixelBytes;
      const bool isWhole = i + kRunLength <= n;
      store(Run{&stretch.u[i], &stretch.v[i]}, isWhole ? to : partial.data());
      if (!isWhole) std::copy_n(partial.begin(), (n - i) * kPixelBytes, to);
    }
  }
}

}  // namespace

void bcv1ChannelWarpPerspectiveBLu8CommonPerRow(WarpSource src, const float* h, size_t dstWidth,
                                                int y, uint8_t* dst) {
  const LumaFetcher fetcher(src);
  forEachRun<1>(h, dstWidth, y, 0.0f, dst, [&](Run run, uint8_t* to) {
    storeNarrowed(hn::BitCast(kSignedWords, sampleBilinear(fetcher, run)), kSignedWords, to);
  });
}

void bcv2ChannelWarpPerspectiveNNu8CommonPerRow(WarpSource src, const float* h, size_t dstWidth,
                                                int y, uint8_t* dst, uint8_t fill) {
  const ChromaFetcher fetcher(src);
  // Half a pixel on, the pixel that a position lies in is the nearest.
  forEachRun<2>(h, dstWidth, y, 0.5f, dst, [&](Run run, uint8_t* to) {
    hn::StoreU(hn::BitCast(kBytes, sampleNearest(fetcher, run, fill)), kBytes, to);
  });
}

}  // namespace mfnr
