/*
 * Estimates misregistration by averaging relative pixel differences over four corner blocks and
 * subtracting a share for noise.
 */
#include "mfnr/deghost/warp_error.h"

#include <algorithm>
#include <cstdlib>

namespace mfnr {
namespace {

constexpr int kBlockSide = 8;
constexpr int kBlockInset = 16;  // of a block's top left corner from the nearest edges

float meanRelativeDifference(const cv::Mat& anchor, const cv::Mat& frame, int left, int top) {
  float sum = 0;
  for (int y = top; y < top + kBlockSide; ++y) {
    for (int x = left; x < left + kBlockSide; ++x) {
      const int a = anchor.at<uint8_t>(y, x);
      const int b = frame.at<uint8_t>(y, x);
      // The 1 prevents division by zero and keeps the ratio below 1. Dark pixels weigh more: 9
      // against 4 gives 0.5, but 109 against 104 only 0.045.
      sum += static_cast<float>(std::abs(a - b)) / static_cast<float>(std::max(a, b) + 1);
    }
  }
  return sum / (kBlockSide * kBlockSide);
}

}  // namespace

float EstimateWarpError(const cv::Mat& anchor, const cv::Mat& frame, float noiseSigma) {
  float sum = 0;
  for (const int top : {kBlockInset, anchor.rows - kBlockInset}) {
    for (const int left : {kBlockInset, anchor.cols - kBlockInset}) {
      sum += meanRelativeDifference(anchor, frame, left, top);
    }
  }
  // Noise above the measured difference gives 0.
  return std::max(0.0f, sum / 4 - noiseSigma / 255);
}

}  // namespace mfnr
