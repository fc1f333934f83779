#include "mfnr/registration/ncc_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "mfnr/platform/simd.h"
#include "mfnr/registration/integral_strip.h"

namespace mfnr {
namespace {

constexpr int kPatchArea = kPatchSide * kPatchSide;
constexpr int kMaxBlockSide = kMaxSearchSize + kPatchSide - 1;

constexpr hn::CappedTag<int32_t, 8> kInts;
constexpr hn::RebindToFloat<decltype(kInts)> kFloats;
using Ints = hn::Vec<decltype(kInts)>;

// Covers kLength columns with whole vectors, of which the last overlaps the one before.
template <int kLength, typename Body>
HWY_INLINE void acrossColumns(const Body& body) {
  constexpr int kLanes = hn::MaxLanes(kInts);
  for (int x = 0; x < kLength; x += kLanes) body(std::min(x, kLength - kLanes));
}

// One value for each position of the patch in the block, by its top left pixel. A smaller search is
// computed at this size too, on a block padded with zeros, which keeps all loops of fixed length.
template <typename T>
using PerPosition = T[kMaxSearchSize][kMaxSearchSize];

// The pixels that the positions cover, in rows of the length that integrateStrip() takes.
constexpr int kBlockWidth = (kMaxBlockSide + 3) / 4 * 4;
using Block = std::array<uint8_t, kMaxBlockSide * kBlockWidth>;

Block copyBlock(GrayView area) {
  Block block{};
  const auto copyRows = [&](int side) {
    for (int y = 0; y < side; ++y) std::memcpy(&block[y * kBlockWidth], area.row(y), side);
  };
  // The usual size is spelled out, so that its copies need no calls.
  area.size.width == kMaxBlockSide ? copyRows(kMaxBlockSide) : copyRows(area.size.width);
  return block;
}

// The sums of the 64 products of patch and block pixels. Two pixels of the patch at a time are
// multiplied into a whole column of positions, whose sums stay in registers.
void computeCrossTerms(const Patch& patch, const Block& block, PerPosition<int32_t>& cross) {
  // A pixel and its right neighbour are the two 16-bit halves of a word.
  const hn::Repartition<int16_t, decltype(kInts)> halves;
  int32_t patchPairs[kPatchArea / 2];
  for (int i = 0; i < kPatchArea / 2; ++i) patchPairs[i] = patch[2 * i] | patch[2 * i + 1] << 16;
  int32_t blockPairs[std::tuple_size_v<Block> - 1];
  acrossColumns<std::size(blockPairs)>([&](int i) {
    const Ints right = loadWidened(kInts, &block[i + 1]);
    hn::StoreU(loadWidened(kInts, &block[i]) | hn::ShiftLeft<16>(right), kInts, &blockPairs[i]);
  });

  acrossColumns<kMaxSearchSize>([&](int x) {
    Ints sums[kMaxSearchSize][2];
    for (auto& sum : sums) sum[0] = sum[1] = hn::Zero(kInts);
    for (unsigned i = 0; i < kPatchArea; i += 2) {
      const auto weights = hn::BitCast(halves, hn::Set(kInts, patchPairs[i / 2]));
      const int32_t* column = &blockPairs[i / kPatchSide * kBlockWidth + i % kPatchSide + x];
      for (int y = 0; y < kMaxSearchSize; ++y) {
        const auto pixels = hn::BitCast(halves, hn::LoadU(kInts, column + y * kBlockWidth));
        sums[y][0] = hn::ReorderWidenMulAccumulate(kInts, pixels, weights, sums[y][0], sums[y][1]);
      }
    }
    for (int y = 0; y < kMaxSearchSize; ++y) {
      hn::StoreU(hn::RearrangeToOddPlusEven(sums[y][0], sums[y][1]), kInts, &cross[y][x]);
    }
  });
}

// The entry at (x, y) sums the block above row y and left of column x.
class IntegralImage {
 public:
  IntegralImage() {
    std::fill_n(_entries, kStride, 0);
    for (int y = 1; y <= kMaxBlockSide; ++y) _entries[y * kStride] = 0;
  }

  IntegralRows rows() { return {&_entries[kStride + 1], kStride, _columnSums}; }

  // Under the patch at position (x, y) and at those to its right.
  Ints patchSums(int x, int y) const {
    const hn::RebindToUnsigned<decltype(kInts)> words;
    const auto rowSpan = [&](int row) {
      const uint32_t* left = &_entries[row * kStride + x];
      return hn::LoadU(words, left + kPatchSide) - hn::LoadU(words, left);
    };
    return hn::BitCast(kInts, rowSpan(y + kPatchSide) - rowSpan(y));
  }

 private:
  static constexpr int kStride = kBlockWidth + 1;
  uint32_t _entries[(kMaxBlockSide + 1) * kStride];
  uint32_t _columnSums[kBlockWidth] = {};
};

// Divides by kPatchArea, rounding down.
Ints perPixel(Ints total) { return hn::ShiftRight<6>(total); }

struct PatchMoments {
  explicit PatchMoments(const Patch& patch) {
    for (const int pixel : patch) {
      sum += pixel;
      energy += pixel * pixel;
    }
    energy -= sum * sum / kPatchArea;
  }

  int sum = 0;
  int energy = 0;
};

// The correlation at a position is numerator / sqrt(its energy * the energy of the patch).
class CorrelationMap {
 public:
  CorrelationMap(const Patch& patch, const PatchMoments& moments, GrayView area)
      : _size(area.size.width - kPatchSide + 1), _patchEnergy(static_cast<float>(moments.energy)) {
    const Block block = copyBlock(area);
    IntegralImage sums, squares;
    integrateStrip(block.data(), kBlockWidth, kBlockWidth, kMaxBlockSide, sums.rows(),
                   squares.rows());
    PerPosition<int32_t> cross;
    computeCrossTerms(patch, block, cross);

    for (int y = 0; y < _size; ++y) {
      acrossColumns<kMaxSearchSize>([&](int x) {
        const Ints sum = sums.patchSums(x, y);
        const Ints numerator =
            hn::LoadU(kInts, &cross[y][x]) - perPixel(sum * hn::Set(kInts, moments.sum));
        const Ints energy = squares.patchSums(x, y) - perPixel(sum * sum);
        const auto isCandidate =
            hn::And(numerator > hn::Zero(kInts), hn::Iota(kInts, x) < hn::Set(kInts, _size));
        hn::StoreU(hn::ConvertTo(kFloats, hn::IfThenElseZero(isCandidate, numerator)), kFloats,
                   &_numerator[y][x]);
        hn::StoreU(hn::ConvertTo(kFloats, energy), kFloats, &_energy[y][x]);
      });
    }
  }

  // The best of the positions that correlate positively. Their ratios numerator^2 / energy are
  // compared by cross-multiplying.
  std::optional<cv::Point> peak() const {
    std::optional<cv::Point> best;
    float bestSquare = 0.0f;
    float bestEnergy = 1.0f;
    for (unsigned rows = _leadingRows(); rows != 0; rows &= rows - 1) {
      const int y = std::countr_zero(rows);
      for (int x = 0; x < _size; ++x) {
        const float square = _numerator[y][x] * _numerator[y][x];
        if (bestEnergy * square > bestSquare * _energy[y][x]) {
          best = {x, y};
          bestSquare = square;
          bestEnergy = _energy[y][x];
        }
      }
    }
    return best;
  }

  int energy(cv::Point p) const { return static_cast<int>(_energy[p.y][p.x]); }

  // For a position that correlates positively, which a flat patch or block never does.
  int score(cv::Point p) const {
    const float norm = std::sqrt(_patchEnergy * _energy[p.y][p.x]);
    return static_cast<int>(_numerator[p.y][p.x] * kPerfectScore / norm + 0.5f);
  }

  // The vertex of the parabola through the scores of `p` and its two neighbours, in steps from `p`.
  float vertexOffset(cv::Point p, cv::Point step) const {
    if (!_correlates(p - step) || !_correlates(p + step)) return 0.0f;
    const int before = score(p - step);
    const int after = score(p + step);
    const int curvature = 4 * score(p) - 2 * (before + after);
    return curvature == 0 ? 0.0f
                          : static_cast<float>(after - before) / static_cast<float>(curvature);
  }

 private:
  // Bit y is set if row y comes close to the best ratio. The others lie so far behind that no
  // rounding could let them change the outcome, and their comparisons would be hard to predict.
  unsigned _leadingRows() const {
    constexpr float kClose = 0.999f;
    std::array<float, kMaxSearchSize> rowBest{};
    for (int y = 0; y < _size; ++y) {
      auto best = hn::Zero(kFloats);
      acrossColumns<kMaxSearchSize>([&](int x) {
        const auto numerator = hn::LoadU(kFloats, &_numerator[y][x]);
        const auto energy = hn::Max(hn::LoadU(kFloats, &_energy[y][x]), hn::Set(kFloats, 1.0f));
        best = hn::Max(best, numerator * numerator / energy);
      });
      rowBest[y] = hn::GetLane(hn::MaxOfLanes(kFloats, best));
    }
    const float bar = kClose * std::ranges::max(rowBest);
    unsigned rows = 0;
    for (int y = 0; y < _size; ++y) rows |= unsigned{rowBest[y] > bar} << y;
    return rows;
  }

  bool _correlates(cv::Point p) const {
    return p.inside({0, 0, _size, _size}) && _numerator[p.y][p.x] > 0;
  }

  const int _size;  // positions on each axis
  // These are integers below 2^21, so exact. A numerator is 0 where negative or beyond _size.
  const float _patchEnergy;
  PerPosition<float> _numerator;
  PerPosition<float> _energy;
};

}  // namespace

NccMatch bcvNCCPatchOnSquare8x8u8(const Patch& patch, GrayView image, cv::Point centre,
                                  int searchSize, int minVariance) {
  if (searchSize < 1 || searchSize > kMaxSearchSize) return {NccStatus::kBadSearchSize};
  const int reach = searchSize / 2;
  const int radius = reach + kPatchSide / 2;
  if (!image.surrounds(centre, radius, radius - 1)) return {NccStatus::kOutsideImage};

  const PatchMoments moments(patch);
  if (moments.energy < minVariance) return {NccStatus::kWeakPatch};

  const cv::Rect block(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
  const CorrelationMap map(patch, moments, image.window(block));
  const std::optional<cv::Point> peak = map.peak();
  if (!peak) return {NccStatus::kNoCorrelation};
  if (map.energy(*peak) <= minVariance) return {NccStatus::kWeakMatch};

  return {.status = NccStatus::kFound,
          .centre = centre + *peak - cv::Point(reach, reach),
          .score = map.score(*peak),
          .subPixel = {map.vertexOffset(*peak, {1, 0}), map.vertexOffset(*peak, {0, 1})}};
}

}  // namespace mfnr
