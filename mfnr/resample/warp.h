#pragma once

#include <opencv2/core/mat.hpp>

namespace mfnr {

// Resamples an NV21 frame on the 8-worker pool. H takes a destination luma pixel to its position in
// the source. Luma is interpolated bilinearly and chroma takes the nearest pixel; what falls
// outside the source becomes black.
//
// dsize is the size of dstY, by default that of srcY. Destinations that have their size and type
// already are written in place, and must not overlap the sources. Without srcVU, dstVU is unused.
void bcvWarpPerspectiveNV21(const cv::Mat& srcY, const cv::Mat& srcVU, cv::Mat& dstY,
                            cv::Mat& dstVU, const cv::Matx33f& H, cv::Size dsize = {});

}  // namespace mfnr
