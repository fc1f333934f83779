#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/resample/window_sums.h"

// A square box blur that streams through a pipeline, as two operations with a ring of sum rows
// between them. A box of even size k covers k + 1 pixels a side but divides by k * k, which makes
// for a gain.

namespace mfnr {

// The rows of the ring that serves boxes up to this size.
int blurRingRows(int size);

// Sums the source rows, strictly in order, into the ring.
class RowOpBlurS1 final : public RowOperationBase {
 public:
  RowOpBlurS1(const cv::Mat& src, int size, cv::Mat& ring);

  void perform(unsigned row) override;

 private:
  cv::Mat _src;
  int _radius;
  std::vector<uint32_t> _colSums;
  cv::Mat _ring;
};

// Makes each output row from the ring's rows at both ends of its window.
class RowOpBlurS2 final : public RowOperationBase {
 public:
  RowOpBlurS2(const cv::Mat& ring, int size, cv::Mat& dst);

  void perform(unsigned row) override;

 private:
  cv::Mat _ring;
  int _radius;
  BoxScale _scale;
  cv::Mat _dst;
};

// Appends a blur by a box of size 2 or more that fits the image. dst may be src. The ring is
// CV_32SC1, as wide as the image and at least blurRingRows(size) high.
template <unsigned N>
void addBlur(_OperationPipeline<N>& pipeline, const cv::Mat& src, int size, cv::Mat& ring,
             cv::Mat& dst) {
  pipeline.template addOperation<RowOpBlurS1>(src, size, ring);
  pipeline.template addOperation<RowOpBlurS2>(ring, size, dst);
}

}  // namespace mfnr
