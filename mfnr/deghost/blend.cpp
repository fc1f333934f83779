#include "mfnr/deghost/blend.h"

#include <algorithm>
#include <array>
#include <span>

#include "mfnr/deghost/frame_weight.h"
#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

// Rows of either plane are blended as pairs of bytes.
struct WeightedRow {
  const uint8_t* pixels;
  const uint8_t* weights;  // one per pair
};

// Spreads a row of a frame's weights over the pairs, and adds them to `sums`.
template <int kPairsPerMaskPixel>
void weighRow(const uint8_t* mask, uint8_t* weights, uint8_t* sums, size_t n) {
  forEachVector<uint8_t>(n, [&](auto d, size_t x) {
    const auto weight = frameWeight(hn::LoadU(d, mask + x));
    if constexpr (kPairsPerMaskPixel == 2) {
      hn::StoreInterleaved2(weight, weight, d, weights + 2 * x);
    } else {
      hn::StoreU(weight, d, weights + x);
    }
    hn::StoreU(hn::LoadU(d, sums + x) + weight, d, sums + x);
  });
}

template <int kPairsPerMaskPixel>
void invertSumsRow(const uint8_t* sums, int16_t* reciprocals, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    std::fill_n(reciprocals + kPairsPerMaskPixel * x, kPairsPerMaskPixel,
                kWeightSumReciprocals[sums[x]]);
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

struct Plane {
  std::span<const cv::Mat> frames;
  cv::Mat out;  // empty without frames
};

// A job blends all that lies under one mask row. A mask pixel is kBlock luma pixels a side.
template <int kBlock>
class RowOpAveUsingMotionMask final : public RowOperationBase {
 public:
  // Blends as many frames as there are masks.
  RowOpAveUsingMotionMask(std::span<const cv::Mat> masks, const Plane& luma, const Plane& chroma)
      : RowOperationBase({.rows = masks[0].rows}), _masks(masks), _luma(luma), _chroma(chroma) {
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
    _blend(_luma, row * kBlock, kBlock, scratch);
    _blend(_chroma, row * kBlock / 2, kBlock / 2, scratch);
  }

 private:
  static constexpr int kPairsPerMaskPixel = kBlock / 2;

  struct Scratch {
    cv::Mat_<uint8_t> weights;  // a row for each frame
    std::vector<uint8_t> sums;
    std::vector<int16_t> reciprocals;
  };

  void _weigh(int maskRow, Scratch& scratch) const {
    const size_t cols = scratch.sums.size();
    std::ranges::fill(scratch.sums, 0);
    for (int i = 0; i < scratch.weights.rows; ++i) {
      weighRow<kPairsPerMaskPixel>(_masks[i].ptr(maskRow), scratch.weights[i], scratch.sums.data(),
                                   cols);
    }
    invertSumsRow<kPairsPerMaskPixel>(scratch.sums.data(), scratch.reciprocals.data(), cols);
  }

  static void _blend(Plane& plane, int top, int height, const Scratch& scratch) {
    const int count = scratch.weights.rows;
    const size_t pairs = plane.out.cols * plane.out.channels() / 2;
    for (int y = top; y < std::min(top + height, plane.out.rows); ++y) {
      std::array<WeightedRow, kMaxBlendedFrames> rows;
      for (int i = 0; i < count; ++i) rows[i] = {plane.frames[i].ptr(y), scratch.weights[i]};
      blendRow(std::span(rows).first(count), scratch.reciprocals.data(), plane.out.ptr(y), pairs);
    }
  }

  std::span<const cv::Mat> _masks;
  Plane _luma;
  Plane _chroma;
  std::array<Scratch, kWindow> _scratch;
};

Plane preparePlane(std::span<const cv::Mat> frames, cv::Mat& out) {
  if (frames.empty()) return {};
  out.create(frames[0].size(), frames[0].type());
  return {frames, out};
}

}  // namespace

bool bcvWeightedAverageUsingMask(const std::vector<cv::Mat>& framesY,
                                 const std::vector<cv::Mat>& framesVU,
                                 const std::vector<cv::Mat>& masks, cv::Mat& outY, cv::Mat& outVU) {
  const size_t frames = std::max(framesY.size(), framesVU.size());
  const auto blended = std::span(masks).first(std::min(frames, kMaxBlendedFrames));
  const Plane luma = preparePlane(framesY, outY);
  const Plane chroma = preparePlane(framesVU, outVU);

  _OperationPipeline<4> pipeline;
  if (luma.out.size() == masks[0].size() * 2) {
    pipeline.addOperation<RowOpAveUsingMotionMask<2>>(blended, luma, chroma);
  } else {
    pipeline.addOperation<RowOpAveUsingMotionMask<4>>(blended, luma, chroma);
  }
  pipeline.run();
  return frames <= kMaxBlendedFrames;
}

}  // namespace mfnr
