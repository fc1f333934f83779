#pragma once

#include <opencv2/core.hpp>

#include "mfnr/dtf/dt_filter.h"

// The denoiser as plain scalar code, one tile and one channel at a time.
namespace mfnr::test {

// The weight of an exponent in 1/256, scaled by a mask value unless that is negative.
int plainWeight(int exponent, int mask);

// Filters a luma or a chroma plane, told apart by their channels.
cv::Mat plainDtFilter(const cv::Mat& guide, const cv::Mat& src, const cv::Mat& mask,
                      BcvDTFilter::Sigmas sigmas, int numIter);

}  // namespace mfnr::test
