#pragma once

#include <optional>

#include "mfnr/registration/correspondences.h"

namespace mfnr {

// Tries to improve an MSAC model by fitting larger samples of its `inliers`, of which there must be
// at least 20. A candidate is scored on the pairs listed in `all`, and accepted if it lowers
// `bestCost` and has at least 80 % as many inliers. Returns the inliers of the last one accepted.
std::optional<IndexList> LocalOptimizedMsac(const bcvCorrespondences& all, IndexList inliers,
                                            double threshold, float& bestCost);

}  // namespace mfnr
