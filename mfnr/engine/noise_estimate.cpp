#include "mfnr/engine/noise_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include <hwy/cache_control.h>

#include "mfnr/platform/indexing.h"
#include "mfnr/platform/memory_geometry.h"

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

void sampleDifferencesRow(const uint8_t* a, const uint8_t* b, uint8_t* differences, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    const uint8_t p = a[kSampleSpacing * x];
    const uint8_t q = b[kSampleSpacing * x];
    differences[x] = p > q ? p - q : q - p;
  }
}

// Counting needs no memory traffic and sampling nothing else, so each count fetches the row that is
// sampled next. No processor would guess it.
void countRow(std::span<const uint8_t> differences, Histogram& histogram, const uint8_t* nextRow) {
  constexpr size_t kSamplesPerLine = kCacheLineBytes / kSampleSpacing;
  size_t x = 0;
  for (; x + kSamplesPerLine <= differences.size(); x += kSamplesPerLine) {
    hwy::Prefetch(nextRow + kSampleSpacing * x);
    for (const uint8_t d : differences.subspan(x).first<kSamplesPerLine>()) ++histogram[d];
  }
  for (const uint8_t d : differences.subspan(x)) ++histogram[d];
}

std::vector<Histogram> countDifferences(std::span<const cv::Mat> views, const cv::Mat& reference) {
  std::vector<Histogram> histograms(views.size());
  std::vector<uint8_t> differences(divideRoundingUp(reference.cols, kSampleSpacing));
  for (int y = 0; y < reference.rows; y += kSampleSpacing) {
    const int nextY = std::min(y + kSampleSpacing, reference.rows - 1);
    for (size_t i = 0; i < views.size(); ++i) {
      sampleDifferencesRow(views[i].ptr(y), reference.ptr(y), differences.data(),
                           differences.size());
      countRow(differences, histograms[i],
               i + 1 < views.size() ? views[i + 1].ptr(y) : views.front().ptr(nextY));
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
