#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "mfnr/pipeline/row_operation.h"
#include "mfnr/resample/segment_table.h"

// A weight says, in 1/256, how far a step of the recursion pulls a sample towards its neighbour. It
// is 2^-x, where the exponent x grows with the guide's gradient across the step and shrinks with
// the mask: the filter stops at edges, and smooths harder where the mask is low.
namespace mfnr {

// The weights of the exponents 0 to 255/256.
SegmentTable makeWeightTable();

// x = spatial + range * gradient, in 1/256.
struct WeightExponent {
  // For the first of numIter iterations. The sigmas are in pixels and in guide levels.
  static WeightExponent fromSigmas(double sigmaS, double sigmaR, int numIter);

  uint16_t spatial;
  uint8_t range;
};

// Turns a CV_8UC8 image of gradients into weights, in place, a row per job. Unless the ring is
// empty, its row r modulo its height holds the mask of row r while that job runs.
class RowOpCalcWeight final : public RowOperationBase {
 public:
  RowOpCalcWeight(cv::Mat& alpha, const SegmentTable& table, WeightExponent exponent,
                  const cv::Mat& maskRing);
  void perform(unsigned row) override;

 private:
  cv::Mat _alpha;
  const cv::Mat _mask;
  const SegmentTable _table;
  const WeightExponent _exponent;
};

// Squares a CV_8UC8 image of weights in place, a row per job, which halves the spatial sigma.
class RowOpSquareAlphaMask final : public RowOperationBase {
 public:
  explicit RowOpSquareAlphaMask(cv::Mat& alpha);
  void perform(unsigned row) override;

 private:
  cv::Mat _alpha;
};

}  // namespace mfnr
