#include "mfnr/resample/warp.h"

#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/indexing.h"
#include "mfnr/platform/log.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/resample/warp_rows.h"

namespace mfnr {
namespace {

constexpr uint8_t kNeutralChroma = 128;

// The same mapping between planes of half the size.
cv::Matx33f atHalfSize(cv::Matx33f h) {
  h(0, 2) *= 0.5f;
  h(1, 2) *= 0.5f;
  h(2, 0) *= 2.0f;
  h(2, 1) *= 2.0f;
  return h;
}

WarpSource asSource(const cv::Mat& plane) {
  return {.pixels = plane.data, .width = plane.cols, .height = plane.rows, .stride = plane.step};
}

// A job is two luma rows and their chroma row. The last of an odd height is one luma row alone.
class RowOpWarp final : public RowOperationBase {
 public:
  RowOpWarp(const cv::Mat& srcY, const cv::Mat& srcVU, const cv::Matx33f& homography,
            const cv::Mat& dstY, const cv::Mat& dstVU)
      : RowOperationBase({.rows = divideRoundingUp(dstY.rows, 2), .window = kMaxWindow}),
        _srcY(asSource(srcY)),
        _srcVU(asSource(srcVU)),
        _homography(homography),
        _homographyVU(atHalfSize(homography)),
        _dstY(dstY),
        _dstVU(dstVU) {}

  void perform(unsigned row) override {
    const int job = static_cast<int>(row);
    for (int y = 2 * job; y < _dstY.rows && y <= 2 * job + 1; ++y) {
      bcv1ChannelWarpPerspectiveBLu8CommonPerRow(_srcY, _homography.val, _dstY.cols, y,
                                                 _dstY.ptr(y));
    }
    if (!_dstVU.empty() && job < _dstVU.rows) {
      bcv2ChannelWarpPerspectiveNNu8CommonPerRow(_srcVU, _homographyVU.val, _dstVU.cols, job,
                                                 _dstVU.ptr(job), kNeutralChroma);
    }
  }

 private:
  const WarpSource _srcY;
  const WarpSource _srcVU;
  const cv::Matx33f _homography;
  const cv::Matx33f _homographyVU;
  cv::Mat _dstY;
  cv::Mat _dstVU;
};

}  // namespace

void bcvWarpPerspectiveNV21(const cv::Mat& srcY, const cv::Mat& srcVU, cv::Mat& dstY,
                            cv::Mat& dstVU, const cv::Matx33f& H, cv::Size dsize) {
  Stopwatch stopwatch;
  // These keep the pixels if a destination is the same object as its source.
  const cv::Mat luma = srcY;
  const cv::Mat chroma = srcVU;
  if (dsize == cv::Size()) dsize = luma.size();
  dstY.create(dsize, luma.type());
  if (!chroma.empty()) dstVU.create(dsize / 2, chroma.type());

  RowOpWarp warp(luma, chroma, H, dstY, chroma.empty() ? cv::Mat() : dstVU);
  // Adjacent jobs share a source row, which stays in the cache if one worker does both.
  _OperationPipeline<8> pipeline(/*batch=*/2);
  pipeline.addOperation(warp);
  const double initializationTime = stopwatch.lap();
  if (!dstY.empty()) pipeline.run();
  const double warpTime = stopwatch.lap();

  logLine(LogTag::kStage, "\n\t\t%s: initialization %.2f ms\n", __func__, initializationTime);
  logLine(LogTag::kStage, "\t\t%s: warp %.2f ms\n", __func__, warpTime);
  logLine(LogTag::kStage, "\n\t\t%s: total %.2f ms\n", __func__, initializationTime + warpTime);
}

}  // namespace mfnr
