#include "mfnr/registration/ncc_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "mfnr/platform/simd.h"
#include "mfnr/registration/integral_strip.h"

namespace mfnr {
namespace {

constexpr int kPatchArea = kPatchSide * kPatchSide;
constexpr int kMaxBlockSide = kMaxSearchSize + kPatchSide - 1;

// Every search is computed at the largest size, in loops of fixed length over whole vectors. The
// positions beyond the true size see zeros and are never chosen.
constexpr hn::CappedTag<int32_t, 8> kInts;
using Ints = hn::Vec<decltype(kInts)>;
constexpr int kLanes = hn::MaxLanes(kInts);
constexpr int wholeVectors(int count) { return (count + kLanes - 1) / kLanes * kLanes; }
constexpr int kColumns = wholeVectors(kMaxSearchSize);
constexpr int kBlockColumns = kColumns + kPatchSide;

template <typename T, int kRows, int kLength>
using Table = std::array<std::array<T, kLength>, kRows>;

// One value for each position of the patch in the block, by its top left pixel.
using PerPosition = Table<int32_t, kMaxSearchSize, kColumns>;

// The pixels that the positions cover, with a spare column for pairUp().
using Block = Table<uint8_t, kMaxBlockSide, kBlockColumns + 1>;

Block copyBlock(GrayView area) {
  Block block{};
  const auto copyRows = [&](int side) {
    for (int y = 0; y < side; ++y) std::memcpy(block[y].data(), area.row(y), side);
  };
  // The usual size is spelled out, so that its copies need no calls.
  area.size.width == kMaxBlockSide ? copyRows(kMaxBlockSide) : copyRows(area.size.width);
  return block;
}

// Each pixel with its right neighbour, as the two 16-bit halves of a word.
Table<int32_t, kMaxBlockSide, kBlockColumns> pairUp(const Block& block) {
  Table<int32_t, kMaxBlockSide, kBlockColumns> pairs;
  for (int y = 0; y < kMaxBlockSide; ++y) {
    for (int x = 0; x < kBlockColumns; x += kLanes) {
      const Ints right = loadWidened(kInts, &block[y][x + 1]);
      hn::StoreU(loadWidened(kInts, &block[y][x]) | hn::ShiftLeft<16>(right), kInts, &pairs[y][x]);
    }
  }
  return pairs;
}

// The sum of the 64 products of patch and block pixels. Two patch pixels at a time are multiplied
// into a whole column of positions, whose sums stay in registers.
PerPosition crossTerms(const Patch& patch, const Block& block) {
  const hn::Repartition<int16_t, decltype(kInts)> halves;
  const auto pairs = pairUp(block);
  PerPosition cross;
  for (int x = 0; x < kColumns; x += kLanes) {
    Ints sums[kMaxSearchSize][2];
    for (auto& sum : sums) sum[0] = sum[1] = hn::Zero(kInts);

    for (int v = 0; v < kPatchSide; ++v) {
      for (int u = 0; u < kPatchSide; u += 2) {
        const uint8_t* two = &patch[v * kPatchSide + u];
        const auto weights = hn::BitCast(halves, hn::Set(kInts, two[0] | two[1] << 16));
        for (int y = 0; y < kMaxSearchSize; ++y) {
          const auto pixels = hn::BitCast(halves, hn::LoadU(kInts, &pairs[y + v][x + u]));
          sums[y][0] =
              hn::ReorderWidenMulAccumulate(kInts, pixels, weights, sums[y][0], sums[y][1]);
        }
      }
    }
    for (int y = 0; y < kMaxSearchSize; ++y) {
      hn::StoreU(hn::RearrangeToOddPlusEven(sums[y][0], sums[y][1]), kInts, &cross[y][x]);
    }
  }
  return cross;
}

// Entry [y][x] sums the block above row y and left of column x.
struct IntegralImage {
  IntegralRows rows() { return {&entries[kStride + 1], kStride, columnSums.data()}; }

  Ints patchSums(int x, int y) const {
    const hn::RebindToUnsigned<decltype(kInts)> words;
    const auto at = [&](int dx, int dy) {
      return hn::LoadU(words, &entries[(y + dy) * kStride + x + dx]);
    };
    return hn::BitCast(
        kInts, at(kPatchSide, kPatchSide) - at(kPatchSide, 0) - at(0, kPatchSide) + at(0, 0));
  }

  static constexpr int kWidth = (kMaxBlockSide + 3) / 4 * 4;
  static constexpr int kStride = kBlockColumns + 4;
  std::array<uint32_t, (kMaxBlockSide + 1) * kStride> entries{};
  std::array<uint32_t, kWidth> columnSums{};
};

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
    integrateStrip(reinterpret_cast<const uint8_t*>(&block), sizeof block[0], IntegralImage::kWidth,
                   kMaxBlockSide, sums.rows(), squares.rows());
    const PerPosition cross = crossTerms(patch, block);

    const hn::RebindToFloat<decltype(kInts)> floats;
    for (int y = 0; y < kMaxSearchSize; ++y) {
      for (int x = 0; x < kColumns; x += kLanes) {
        const Ints sum = sums.patchSums(x, y);
        const Ints numerator =
            hn::LoadU(kInts, &cross[y][x]) - hn::ShiftRight<6>(sum * hn::Set(kInts, moments.sum));
        const Ints energy = squares.patchSums(x, y) - hn::ShiftRight<6>(sum * sum);
        hn::StoreU(hn::ConvertTo(floats, hn::Max(numerator, hn::Zero(kInts))), floats,
                   &_numerator[y][x]);
        hn::StoreU(hn::ConvertTo(floats, energy), floats, &_energy[y][x]);
      }
    }
  }

  // The best of the positions that correlate positively. The ratios numerator^2 / energy are
  // compared by cross-multiplying.
  std::optional<cv::Point> peak() const {
    std::optional<cv::Point> best;
    float bestSquare = 0.0f;
    float bestEnergy = 1.0f;
    for (int y = 0; y < _size; ++y) {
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

  // How many steps from `p` the parabola through its score and its two neighbours' has its vertex.
  float vertexOffset(cv::Point p, cv::Point step) const {
    if (!_correlates(p - step) || !_correlates(p + step)) return 0.0f;
    const int before = score(p - step);
    const int after = score(p + step);
    const int curvature = 4 * score(p) - 2 * (before + after);
    return curvature == 0 ? 0.0f
                          : static_cast<float>(after - before) / static_cast<float>(curvature);
  }

 private:
  bool _correlates(cv::Point p) const {
    return p.inside({0, 0, _size, _size}) && _numerator[p.y][p.x] > 0;
  }

  // All values are integers below 2^21, so exact. Negative numerators are stored as 0.
  const int _size;
  const float _patchEnergy;
  Table<float, kMaxSearchSize, kColumns> _numerator;
  Table<float, kMaxSearchSize, kColumns> _energy;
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
