#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core/matx.hpp>

#include "mfnr/registration/correspondences.h"

// A pair is an inlier when the squared distance between its frame point and its mapped anchor point
// is below `threshold`. Both kernels write the indices of the listed inliers, in list order, to
// `inliers`, which needs room for the whole list, and return their number.
namespace mfnr {

size_t bcvGeomHomographyEvaluatef32(const bcvCorrespondences& set, const cv::Matx33f& homography,
                                    float threshold, uint32_t* inliers);

// Also adds each inlier's squared distance, and `penalty` for each outlier, to `cost`, and then
// divides that by the length of the list.
size_t bcvGeomHomographyEvaluateMsacf32(const bcvCorrespondences& set,
                                        const cv::Matx33f& homography, float threshold,
                                        uint32_t* inliers, float penalty, float& cost);

}  // namespace mfnr
