#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "mfnr/deghost/motion_mask.h"

// The motion masks and their steps, written plainly: whole images, one pixel at a time.
namespace mfnr::test {

cv::Mat blurByFormula(const cv::Mat& image, int size);

// From cv::integral; NaN at the borders, where no window is evaluated.
cv::Mat_<float> localVarianceByFormula(const cv::Mat& frame, const cv::Mat& anchor);

cv::Mat classesByFormula(const cv::Mat_<float>& variance, float gain, float low, float high);

uint8_t accumulateByFormula(uint8_t old, uint8_t varianceClass, uint8_t level, float decay);

MotionMasks masksByFormula(const std::vector<cv::Mat>& frames, int anchorIndex,
                           const MfnrDeghostingStates& states, float noiseSigma);

}  // namespace mfnr::test
