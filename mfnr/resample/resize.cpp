#include "mfnr/resample/resize.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/indexing.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/resample/scale_down.h"

namespace mfnr {
namespace {

// Makes dst the image of src's block means, one row per job. The bottom is mirrored like the right.
template <int kFactor, typename Pixel, auto kKernel>
class RowOpScaleDown final : public RowOperationBase {
 public:
  RowOpScaleDown(const cv::Mat& src, cv::Mat& dst)
      : RowOperationBase({.rows = divideRoundingUp(src.rows, kFactor), .margin = 1}), _src(src) {
    if (dst.data == src.data) dst.release();
    dst.create(divideRoundingUp(src.size(), kFactor), cv::traits::Type<Pixel>::value);
    _dst = dst;
  }

  void perform(unsigned row) override { _shrink(row, std::make_integer_sequence<int, kFactor>()); }

 private:
  template <int... kOffset>
  void _shrink(int row, std::integer_sequence<int, kOffset...>) {
    using Channel = typename cv::DataType<Pixel>::channel_type;
    kKernel(_src.ptr(reflect101(kFactor * row + kOffset, _src.rows))..., _src.cols,
            _dst.ptr<Channel>(row), _dst.cols);
  }

  const cv::Mat _src;
  cv::Mat _dst;
};

using RowOpScaleDownBy2u8 = RowOpScaleDown<2, uint8_t, bcvScaleDownBy2PerRow>;
using RowOpScaleDownBy4u8 = RowOpScaleDown<4, uint8_t, bcvScaleDownBy4PerRow>;
using RowOpScaleDownBy2u8f32 = RowOpScaleDown<2, float, scaleDownBy2ToFloat>;
using RowOpScaleDownBy4u8f32 = RowOpScaleDown<4, float, scaleDownBy4ToFloat>;
using RowOp2ChannelScaleDownBy2u8 = RowOpScaleDown<2, cv::Vec2b, scaleDownTwoChannelsBy2>;
using RowOp2ChannelScaleDownBy4u8 = RowOpScaleDown<4, cv::Vec2b, scaleDownTwoChannelsBy4>;

// A step must not shrink below the size asked for, and needs enough source to mirror a block from.
bool allowsStep(cv::Size source, cv::Size target, int factor) {
  const cv::Size after = divideRoundingUp(source, factor);
  return target.width <= after.width && target.height <= after.height &&
         std::min(source.width, source.height) > factor / 2;
}

// Shrinks src to the size and type that dst has: by the largest step allowed, then by OpenCV.
template <typename StepBy4, typename StepBy2>
void shrinkByArea(const cv::Mat& src, cv::Mat& dst) {
  // A step that ends at dst's size writes straight into dst.
  cv::Mat stepped = dst;
  _OperationPipeline<8> pipeline;
  if (allowsStep(src.size(), dst.size(), 4)) {
    pipeline.addOperation<StepBy4>(src, stepped);
  } else if (allowsStep(src.size(), dst.size(), 2)) {
    pipeline.addOperation<StepBy2>(src, stepped);
  } else {
    stepped = src;
    if (src.depth() != dst.depth()) src.convertTo(stepped, dst.depth());
    cv::resize(stepped, dst, dst.size(), 0, 0, cv::INTER_AREA);
    return;
  }

  if (dst.type() == CV_8UC1) {
    pipeline.runSequential();
  } else {
    pipeline.run();
  }
  if (stepped.size() == dst.size()) {
    stepped.copyTo(dst);
  } else {
    cv::resize(stepped, dst, dst.size(), 0, 0, cv::INTER_AREA);
  }
}

// Brings src to the size and type that dst has.
void resizeByOpenCv(const cv::Mat& src, cv::Mat& dst, int interpolation) {
  if (src.size() == dst.size()) {
    src.convertTo(dst, dst.depth());
  } else if (src.depth() == dst.depth()) {
    cv::resize(src, dst, dst.size(), 0, 0, interpolation);
  } else {
    cv::Mat precise, resized;
    src.convertTo(precise, CV_64F);
    cv::resize(precise, resized, dst.size(), 0, 0, interpolation);
    resized.convertTo(dst, dst.depth());
  }
}

int scaledLength(int length, double factor) {
  return truncateSaturated<int>(std::ceil(length * factor));
}

}  // namespace

void bcvResize(const cv::Mat& src, cv::Mat& dst, cv::Size dsize, double fx, double fy,
               int interpolation, int ddepth) {
  const cv::Mat source = src;  // keeps the pixels if dst is the same object
  if (dsize.width == 0 || dsize.height == 0) {
    if (!(fx > 0)) return;
    dsize = {scaledLength(source.cols, fx), scaledLength(source.rows, fy == 0 ? fx : fy)};
  }
  const int depth = ddepth == -1 ? source.depth() : ddepth;
  dst.create(dsize, CV_MAKETYPE(depth, source.channels()));

  const auto shrinks = [&](int fromType, int toDepth) {
    return source.type() == fromType && depth == toDepth && interpolation == cv::INTER_AREA &&
           dsize.width < source.cols && dsize.height < source.rows;
  };
  if (shrinks(CV_8UC1, CV_8U)) {
    shrinkByArea<RowOpScaleDownBy4u8, RowOpScaleDownBy2u8>(source, dst);
  } else if (shrinks(CV_8UC1, CV_32F)) {
    shrinkByArea<RowOpScaleDownBy4u8f32, RowOpScaleDownBy2u8f32>(source, dst);
  } else if (shrinks(CV_8UC2, CV_8U)) {
    shrinkByArea<RowOp2ChannelScaleDownBy4u8, RowOp2ChannelScaleDownBy2u8>(source, dst);
  } else {
    resizeByOpenCv(source, dst, interpolation);
  }
}

}  // namespace mfnr
