#include "mfnr/dtf/dt_filter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <opencv2/core.hpp>

#include "mfnr/dtf/fresh_pages.h"
#include "mfnr/dtf/recursive_passes.h"
#include "mfnr/dtf/tile_operations.h"
#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/indexing.h"
#include "mfnr/platform/log.h"
#include "mfnr/platform/memory_geometry.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/platform/work_image.h"

namespace mfnr {
namespace {

// A mask row must outlast the horizontal weights' job of its number, four links down the chain.
// Across a link, the producer's next job is at most two windows and the consumer's margin ahead of
// the consumer's, and these four have one margin of 1 among them. The weights' next job in turn is
// at most one window ahead of their oldest unfinished one.
constexpr int kMaskRingRows = 4 * 2 * RowOperationBase::kWindow + 1 + RowOperationBase::kWindow;

// A sequential run makes all mask rows before it reads the first.
int maskRingRows(int tileHeight, bool parallel) {
  return parallel ? std::min(kMaskRingRows, tileHeight) : tileHeight;
}

double atLeastOne(double sigma) { return sigma > 1.0 ? sigma : 1.0; }

bool hasShape(const cv::Mat& image, cv::Size size, int type) {
  return image.dims == 2 && image.size() == size && image.type() == type;
}

}  // namespace

bool BcvDTFilter::canFilter(cv::Size lumaSize) {
  return calcInterleavedSize1ChTo8Ch(lumaSize) && calcInterleavedSize2ChTo8Ch(lumaSize / 2);
}

void BcvDTFilter::filter(const cv::Mat& guide, const cv::Mat& srcY, const cv::Mat& srcVU,
                         cv::Mat& dstY, cv::Mat& dstVU, Sigmas luma, Sigmas chroma,
                         const cv::Mat& mask, int numIter, bool parallel) {
  const cv::Size size(srcY.cols, srcY.rows);
  const cv::Size maskSize = divideRoundingUp(size, kMaskScale);
  const auto lumaLayout = calcInterleavedSize1ChTo8Ch(size);
  const auto chromaLayout = calcInterleavedSize2ChTo8Ch(size / 2);
  CV_Assert(lumaLayout && hasShape(srcY, size, CV_8UC1) && hasShape(guide, size, CV_8UC1));
  CV_Assert(srcVU.empty() || (chromaLayout && hasShape(srcVU, size / 2, CV_8UC2)));
  CV_Assert(mask.empty() || hasShape(mask, maskSize, CV_8UC1));

  const Settings settings{guide, mask, std::max(numIter, 1), parallel};
  Stopwatch stopwatch;
  _filterPlane(*lumaLayout, srcY, dstY, luma, settings);
  const double lumaTime = stopwatch.lap();
  if (!srcVU.empty()) _filterPlane(*chromaLayout, srcVU, dstVU, chroma, settings);
  const double chromaTime = stopwatch.lap();

  logLine(LogTag::kStage, "\t\t%s: DTF Y: %f ms\n", __func__, lumaTime);
  logLine(LogTag::kStage, "\t\t%s: DTF VU: %f ms\n", __func__, chromaTime);
  logLine(LogTag::kStage, "\t\t%s: DTF Y+VU: %f ms\n", __func__, lumaTime + chromaTime);
}

// An operation waits only for the one before it, and through that one for the rows that it needs of
// all earlier ones. The bottom-up pass separates the iterations, and puts every read of the guide,
// the mask and the source before the first write to the destination.
template <int kChannels>
void BcvDTFilter::_filterPlane(const TileLayout<kChannels>& layout, const cv::Mat& src,
                               cv::Mat& dst, Sigmas sigmas, const Settings& settings) {
  const auto& [guide, mask, numIter, parallel] = settings;
  const auto exponent =
      WeightExponent::fromSigmas(atLeastOne(sigmas.spatial), atLeastOne(sigmas.range), numIter);
  dst.create(src.size(), src.type());
  _fitWorkImages(layout.tileSize, settings);

  _OperationPipeline<4> chain(kShortJobBatch);
  if (!mask.empty()) chain.addOperation<RowOpInterleaveQtrMask<kChannels>>(layout, mask, _maskRing);
  chain.addOperation<RowOpGradientAndInterleave<kChannels>>(layout, guide, Axis::kY, _alphaY);
  chain.addOperation<RowOpCalcWeight>(_alphaY, _weightTable, exponent, _maskRing);
  chain.addOperation<RowOpGradientAndInterleave<kChannels>>(layout, guide, Axis::kX, _alphaX);
  chain.addOperation<RowOpCalcWeight>(_alphaX, _weightTable, exponent, _maskRing);
  chain.addOperation<RowOpInterleaveInto8Ch<kChannels>>(layout, src, _interleavedSrc);

  for (int iteration = 0; iteration < numIter; ++iteration) {
    const bool squares = iteration > 0;
    if (squares) chain.addOperation<RowOpSquareAlphaMask>(_alphaX);
    chain.addOperation<RowOpIIRHort>(_interleavedSrc, _alphaX);
    if (squares) chain.addOperation<RowOpSquareAlphaMask>(_alphaY);
    // Behind an operation on single rows, a margin has to cover the second row of the pair.
    chain.addOperation<RowOpIIRVertDown>(_interleavedSrc, _alphaY, squares ? 1u : 0u);
    chain.addOperation<RowOpIIRVertUp>(_interleavedSrc, _alphaY);
  }
  chain.addOperation<RowOpDeinterleave8Ch<kChannels>>(layout, _interleavedSrc, dst);

  if (parallel) {
    chain.run();
  } else {
    chain.runSequential();
  }
}

void BcvDTFilter::_fitWorkImages(cv::Size tile, const Settings& settings) {
  const int maskRows = settings.mask.empty() ? 0 : maskRingRows(tile.height, settings.parallel);
  // Rows of byte lanes, padded to whole cache lines so that no two jobs write to the same one.
  const int step = cv::alignSize(tile.width * kTileLanes, kCacheLineBytes);
  // A tile row takes two of them for its samples and one for each image of weights.
  const cv::Size needed(step, 4 * tile.height + maskRows);
  if (_workMemory.total() < static_cast<size_t>(needed.width) * needed.height) {
    _workMemory.release();
    _workMemory = makeWorkImage(needed, CV_8UC1);
    if (settings.parallel) faultInOnPool(_workMemory);
  }

  uint8_t* next = _workMemory.data;
  const auto cut = [&](int rows, int cols, int depth) {
    const size_t rowBytes = step * CV_ELEM_SIZE1(depth);
    uint8_t* data = std::exchange(next, next + rows * rowBytes);
    return cv::Mat(rows, cols, CV_MAKETYPE(depth, kTileLanes), data, rowBytes);
  };
  _interleavedSrc = cut(tile.height, tile.width, CV_16S);
  _alphaX = cut(tile.height, tile.width - 1, CV_8U);
  _alphaY = cut(tile.height - 1, tile.width, CV_8U);
  _maskRing = cut(maskRows, tile.width, CV_8U);
}

}  // namespace mfnr
