#pragma once

#include <span>

#include <opencv2/core/mat.hpp>

// Noise as a sigma in grey levels, from the differences between luma views of one size on every
// fourth row and column. Only the smaller differences count, and only the median view, so that
// motion does not pass for noise.
namespace mfnr {

inline constexpr float kNoNoiseEstimate = -1.0f;

// The noise of a burst, each view against the first. Never 0; kNoNoiseEstimate for a single view.
float getNoiseVarianceFromImageSet(std::span<const cv::Mat> views);

// The noise of at least one view against their blend.
float estimateNoiseSigma(std::span<const cv::Mat> views, const cv::Mat& blended);

}  // namespace mfnr
