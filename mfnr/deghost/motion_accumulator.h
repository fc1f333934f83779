#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "mfnr/pipeline/row_operation.h"

namespace mfnr {

// How sure a difference of grey levels, times `gain`, is to be motion: a falling logistic curve,
// scaled and turned over so that it rises from 0 at no difference to 255.
std::array<uint8_t, 256> makeDifferenceTable(float center, float width, float gain);

// Updates the motion accumulator by each pixel's VarianceClass. High sets it to 255 and low lets it
// decay. Middle raises it to the level table[|a - b|], or lets it decay towards that.
class RowOpAbsDiffLut final : public RowOperationBase {
 public:
  RowOpAbsDiffLut(const cv::Mat& a, const cv::Mat& b, const std::array<uint8_t, 256>& table,
                  cv::Mat& accumulator, const cv::Mat& classMap, float decay);

  void perform(unsigned row) override;

 private:
  cv::Mat _srcA;
  cv::Mat _srcB;
  std::array<int32_t, 256> _lut;  // as wide as the lanes that gather from it
  cv::Mat _accum;
  cv::Mat _classMap;
  float _decay;
};

// Writes 255 where the source exceeds the threshold and 0 elsewhere. dst may be src.
class RowOpThreshold final : public RowOperationBase {
 public:
  RowOpThreshold(const cv::Mat& src, uint8_t threshold, cv::Mat& dst);

  void perform(unsigned row) override;

 private:
  cv::Mat _src;
  uint8_t _thresh;
  cv::Mat _dst;
};

}  // namespace mfnr
