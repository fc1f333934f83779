#include "mfnr/engine/noise_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace mfnr {
namespace {

constexpr int kSampleSpacing = 4;

// Bin d counts the samples that differ from the reference by d.
using Histogram = std::array<uint32_t, 256>;

// A variance is `factor` times the second moment of the lowest `fraction` of the differences.
struct Truncation {
  float fraction;
  float factor;
};
constexpr Truncation kLowerHalf{0.5f, 16.1f};
constexpr Truncation kLowerFourFifths{0.8f, 6.3f};

// Assumed of frames that are too much alike to measure.
constexpr float kDefaultVariance = 25.0f;

std::vector<Histogram> countDifferences(std::span<const cv::Mat> views, const cv::Mat& reference) {
  std::vector<Histogram> histograms(views.size());
  const int width = reference.cols;
  for (int y = 0; y < reference.rows; y += kSampleSpacing) {
    const uint8_t* referenceRow = reference.ptr(y);
    for (size_t i = 0; i < views.size(); ++i) {
      const uint8_t* row = views[i].ptr(y);
      for (int x = 0; x < width; x += kSampleSpacing) {
        ++histograms[i][std::abs(row[x] - referenceRow[x])];
      }
    }
  }
  return histograms;
}

float varianceOf(const Histogram& histogram, Truncation truncation) {
  const auto samples = static_cast<float>(std::reduce(histogram.begin(), histogram.end()));
  float covered = 0.0f;
  float moment = 0.0f;
  float difference = 0.0f;
  for (const uint32_t count : histogram) {
    const float share = static_cast<float>(count) / samples;
    covered += share;
    moment += share * difference * difference;
    if (covered >= truncation.fraction) break;
    difference += 1.0f;
  }
  // The last bin counts only up to the fraction.
  const float excess = (covered - truncation.fraction) * difference * difference;
  return (moment - excess) * truncation.factor;
}

// The median variance of the views; of an even number, the upper of the middle two.
float ComputerPerImageVarianceFromHist(std::span<const Histogram> histograms,
                                       Truncation truncation) {
  std::vector<float> variances;
  for (const Histogram& histogram : histograms) {
    variances.push_back(varianceOf(histogram, truncation));
  }
  std::ranges::sort(variances);
  return variances[variances.size() / 2];
}

}  // namespace

float getNoiseVarianceFromImageSet(std::span<const cv::Mat> views) {
  if (views.size() < 2) return kNoNoiseEstimate;

  const std::vector<Histogram> histograms = countDifferences(views.subspan(1), views.front());
  float variance = ComputerPerImageVarianceFromHist(histograms, kLowerHalf);
  if (variance == 0.0f) variance = ComputerPerImageVarianceFromHist(histograms, kLowerFourFifths);
  if (variance == 0.0f) variance = kDefaultVariance;
  return std::sqrt(variance);
}

float estimateNoiseSigma(std::span<const cv::Mat> views, const cv::Mat& blended) {
  return std::sqrt(
      ComputerPerImageVarianceFromHist(countDifferences(views, blended), kLowerFourFifths));
}

}  // namespace mfnr
