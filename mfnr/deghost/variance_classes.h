#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace mfnr {

// What the local variance of a frame's difference to the anchor says about a pixel.
enum VarianceClass : uint8_t {
  kLowVariance = 0x00,     // no more than noise
  kMiddleVariance = 0x80,  // the size of the difference decides
  kHighVariance = 0xFF,    // a moving edge
};

struct VarianceThresholds {
  float gain;  // on the variance, before it is compared; not negative
  float low;   // the class is low below this,
  float high;  // and otherwise high from this on
};

// Classifies pixels by the sample variance of |frame - anchor| over the 15 x 15 window around them.
// It streams: only the rows of one window are kept of the difference and of its integral image.
class VarianceClassifier {
 public:
  // For images of this width, at least 16.
  explicit VarianceClassifier(int cols);

  // Takes in the top rows of a new pair of images, which have at least 16.
  void start(const cv::Mat& frame, const cv::Mat& anchor);

  // Writes the classes of all but the first 7 and the last 8 rows and columns, clears the variance
  // map where they are low, and returns how many are not.
  int64_t classify(const VarianceThresholds& thresholds, cv::Mat& classMap, cv::Mat& varianceMap);

 private:
  void _addRow(int y);

  cv::Mat _frame;
  cv::Mat _anchor;
  cv::Mat_<uint8_t> _differences;  // a ring of rows
  cv::Mat_<float> _integral;       // likewise
  std::vector<uint32_t> _prefixSums;
  std::vector<int32_t> _columnSquares;  // sums over the window's rows
};

}  // namespace mfnr
