#pragma once

#include <opencv2/core/mat.hpp>

#include "mfnr/pipeline/row_operation.h"

// The recursive passes over a CV_16SC8 tile image, in place. Each step pulls a sample towards the
// neighbour that the pass has just left, by the CV_8UC8 weight between the two: column or row i of
// `alpha` lies between columns or rows i and i + 1 of the image. The lanes never mix.
namespace mfnr {

// Left to right and back. A job is a pair of rows, or the last row of an odd height.
class RowOpIIRHort final : public RowOperationBase {
 public:
  RowOpIIRHort(cv::Mat& src, const cv::Mat& alpha);
  void perform(unsigned pair) override;

 private:
  const cv::Mat _alpha;
  cv::Mat _src;
};

// Top to bottom, in the same jobs, one after the other.
class RowOpIIRVertDown final : public RowOperationBase {
 public:
  RowOpIIRVertDown(cv::Mat& src, const cv::Mat& alpha, unsigned margin);
  void perform(unsigned pair) override;

 private:
  const cv::Mat _alpha;
  cv::Mat _src;
};

// Bottom to top, in a single job that waits for all before it and holds up all after it.
class RowOpIIRVertUp final : public RowOperationBase {
 public:
  RowOpIIRVertUp(cv::Mat& src, const cv::Mat& alpha);
  void perform(unsigned) override;

 private:
  const cv::Mat _alpha;
  cv::Mat _src;
};

}  // namespace mfnr
