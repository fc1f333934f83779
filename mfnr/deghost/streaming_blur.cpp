#include "mfnr/deghost/streaming_blur.h"

namespace mfnr {

// With r the radius and n the next job of the second stage, the oldest job still running is at
// least n - kWindow and reads back r + 1 rows, while the first stage is held at n + kWindow + r.
int blurRingRows(int size) { return 2 * (size / 2 + RowOperationBase::kWindow + 1); }

RowOpBlurS1::RowOpBlurS1(const cv::Mat& src, int size, cv::Mat& ring)
    : RowOperationBase({.rows = src.rows, .window = 1}),
      _src(src),
      _radius(size / 2),
      _colSums(src.cols),
      _ring(ring.rowRange(0, blurRingRows(size))) {}

void RowOpBlurS1::perform(unsigned row) {
  addPrefixSums<1>(_src.ptr(row), _src.cols, _colSums.data());
  bcvBoxFilterMxNCombXPerRow<1>(_colSums.data(), _src.cols, _radius,
                                _ring.ptr<uint32_t>(row % _ring.rows));
}

RowOpBlurS2::RowOpBlurS2(const cv::Mat& ring, int size, cv::Mat& dst)
    : RowOperationBase({.rows = dst.rows, .margin = static_cast<unsigned>(size / 2)}),
      _ring(ring.rowRange(0, blurRingRows(size))),
      _radius(size / 2),
      _scale(makeBoxScale(size * size)),
      _dst(dst) {}

void RowOpBlurS2::perform(unsigned row) {
  const auto sumRow = [&](int y) { return _ring.ptr<uint32_t>(y % _ring.rows); };
  boxMeanRow(verticalWindow(row, _dst.rows, _radius, sumRow), _dst.cols, _scale, _dst.ptr(row));
}

}  // namespace mfnr
