#include "mfnr/deghost/blend.h"

#include <algorithm>
#include <array>
#include <span>

#include "mfnr/deghost/frame_weight.h"
#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// Rows of either plane are blended as pairs of bytes, and a mask pixel covers two pairs.
constexpr int kPairsPerMaskPixel = 2;
constexpr int kLumaRowsPerMaskRow = 4;
constexpr int kChromaRowsPerMaskRow = 2;

struct WeightedRow {
  const uint8_t* pixels;
  const uint8_t* weights;  // one per pair
};

// Spreads a row of a frame's weights over the pairs, and adds them to `sums`.
void weighRow(const uint8_t* mask, uint8_t* weights, uint8_t* sums, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    const uint8_t weight = frameWeight(mask[x]);
    weights[2 * x] = weights[2 * x + 1] = weight;
    sums[x] += weight;
  }
}

void invertSumsRow(const uint8_t* sums, int16_t* reciprocals, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    reciprocals[2 * x] = reciprocals[2 * x + 1] = kWeightSumReciprocals[sums[x]];
  }
}

// A 16-bit lane takes a pair, whose two bytes are summed apart: no pixel has to change lanes.
void blendRow(std::span<const WeightedRow> rows, const int16_t* reciprocals, uint8_t* out,
              size_t pairs) {
  forEachVector<int16_t>(pairs, [&](auto d, size_t x) {
    const hn::Repartition<uint8_t, decltype(d)> bytes;
    const hn::RebindToUnsigned<decltype(d)> words;
    auto lowSum = hn::Zero(d);
    auto highSum = hn::Zero(d);
    for (const WeightedRow& row : rows) {
      const auto pair = hn::BitCast(words, hn::LoadU(bytes, row.pixels + 2 * x));
      const auto weight = loadWidened(d, row.weights + x);
      lowSum += weight * hn::BitCast(d, pair & hn::Set(words, 0xFF));
      highSum += weight * hn::BitCast(d, hn::ShiftRight<8>(pair));
    }
    // No reciprocal is rounded up far enough to lift a mean above 255.
    const auto reciprocal = hn::LoadU(d, reciprocals + x);
    const auto low = hn::MulFixedPoint15(lowSum, reciprocal);
    const auto high = hn::MulFixedPoint15(highSum, reciprocal);
    hn::StoreU(hn::BitCast(bytes, low | hn::ShiftLeft<8>(high)), bytes, out + 2 * x);
  });
}

// A job blends all that lies under one mask row.
class RowOpAveUsingMotionMask final : public RowOperationBase {
 public:
  struct Plane {
    std::span<const cv::Mat> frames;
    cv::Mat out;
    int rowsPerMaskRow;
  };

  // Blends as many frames as there are masks.
  RowOpAveUsingMotionMask(std::span<const cv::Mat> masks, const Plane& luma, const Plane& chroma)
      : RowOperationBase({.rows = masks[0].rows}), _masks(masks), _planes{luma, chroma} {
    const int cols = masks[0].cols;
    for (Scratch& scratch : _scratch) {
      scratch.weights.create(static_cast<int>(masks.size()), kPairsPerMaskPixel * cols);
      scratch.sums.resize(cols);
      scratch.reciprocals.resize(kPairsPerMaskPixel * cols);
    }
  }

  void perform(unsigned row) override {
    Scratch& scratch = _scratch[row % kWindow];
    _weigh(row, scratch);
    for (Plane& plane : _planes) _blend(plane, row, scratch);
  }

 private:
  struct Scratch {
    cv::Mat_<uint8_t> weights;  // a row for each frame
    std::vector<uint8_t> sums;
    std::vector<int16_t> reciprocals;
  };

  void _weigh(int maskRow, Scratch& scratch) const {
    const size_t cols = scratch.sums.size();
    std::ranges::fill(scratch.sums, 0);
    for (int i = 0; i < scratch.weights.rows; ++i) {
      weighRow(_masks[i].ptr(maskRow), scratch.weights[i], scratch.sums.data(), cols);
    }
    invertSumsRow(scratch.sums.data(), scratch.reciprocals.data(), cols);
  }

  static void _blend(Plane& plane, int maskRow, const Scratch& scratch) {
    const int count = scratch.weights.rows;
    const size_t pairs = plane.out.cols * plane.out.channels() / 2;
    const int top = maskRow * plane.rowsPerMaskRow;
    for (int y = top; y < std::min(top + plane.rowsPerMaskRow, plane.out.rows); ++y) {
      std::array<WeightedRow, kMaxBlendedFrames> rows;
      for (int i = 0; i < count; ++i) rows[i] = {plane.frames[i].ptr(y), scratch.weights[i]};
      blendRow(std::span(rows).first(count), scratch.reciprocals.data(), plane.out.ptr(y), pairs);
    }
  }

  std::span<const cv::Mat> _masks;
  std::array<Plane, 2> _planes;
  std::array<Scratch, kWindow> _scratch;
};

}  // namespace

void bcvWeightedAverageUsingMask(const std::vector<cv::Mat>& framesY,
                                 const std::vector<cv::Mat>& framesVU,
                                 const std::vector<cv::Mat>& masks, cv::Mat& outY, cv::Mat& outVU) {
  const auto blended = std::span(masks).first(std::min(framesY.size(), kMaxBlendedFrames));
  RowOpAveUsingMotionMask average(blended, {framesY, outY, kLumaRowsPerMaskRow},
                                  {framesVU, outVU, kChromaRowsPerMaskRow});
  _OperationPipeline<4> pipeline;
  pipeline.addOperation(average);
  pipeline.run();
}

}  // namespace mfnr
