#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "mfnr/pipeline/row_operation.h"
#include "mfnr/resample/segment_table.h"

namespace mfnr {

// The table that adds the rounded offset to a grey level, saturating, and then optionally applies
// the tone curve.
std::array<uint8_t, 256> generateLutBrightening(bool useCurve, float offset);

// Maps an image into another of its size through the piecewise-linear form of a table.
class RowOpLUT final : public RowOperationBase {
 public:
  RowOpLUT(const cv::Mat& src, const std::array<uint8_t, 256>& table, cv::Mat& dst);

  void perform(unsigned row) override;

 private:
  cv::Mat _src;
  SegmentTable _segments;
  cv::Mat _dst;
};

}  // namespace mfnr
