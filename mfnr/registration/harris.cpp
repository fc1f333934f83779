#include "mfnr/registration/harris.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace mfnr {
namespace {

constexpr int kCandidatesPerAxis = 5;

// Every step keeps the 11 x 11 neighbourhood's row length and runs over it as one line, which
// vectorises well; what it computes across the ends of rows is never used. Each step's entry 0 is
// the first position for which it has all its input.
constexpr int kSide = 2 * kHarrisReach + 1;

// Lengths are whole vectors, and cover what the next step reads.
constexpr int kResponses = 56;
constexpr int kColumnSums = 64;
constexpr int kGradients = 112;
constexpr int kPixels = kGradients + 2 * kSide + 1;
static_assert(kResponses >= kCandidatesPerAxis * kSide && kColumnSums >= kResponses + 4 &&
              kGradients >= kColumnSums + 4 * kSide);

template <int kStep, typename T>
int32_t binomialSum(const T* v) {
  return v[0] + v[4 * kStep] + 4 * (v[kStep] + v[3 * kStep]) + 6 * v[2 * kStep];
}

using Gradients = std::array<int16_t, kGradients>;  // -128 to 127

// a * b under the 5 x 5 binomial window: at most 2^14 in magnitude.
std::array<int32_t, kResponses> smoothedProduct(const Gradients& a, const Gradients& b) {
  std::array<int16_t, kGradients> products;
  for (int i = 0; i < kGradients; ++i) products[i] = static_cast<int16_t>(a[i] * b[i]);
  std::array<int32_t, kColumnSums> columns;
  for (int i = 0; i < kColumnSums; ++i) columns[i] = binomialSum<kSide>(&products[i]);
  std::array<int32_t, kResponses> smoothed;
  for (int i = 0; i < kResponses; ++i) smoothed[i] = binomialSum<1>(&columns[i]) >> 8;
  return smoothed;
}

std::array<int32_t, kResponses> responsesAround(GrayView image, cv::Point point) {
  std::array<uint8_t, kPixels> pixels{};
  for (int y = 0; y < kSide; ++y) {
    std::memcpy(&pixels[y * kSide], image.at(point + cv::Point(-kHarrisReach, y - kHarrisReach)),
                kSide);
  }

  Gradients dx, dy;
  for (int i = 0; i < kGradients; ++i) {
    const uint8_t* centre = &pixels[i + kSide + 1];
    dx[i] = static_cast<int16_t>((centre[-1] - centre[1]) >> 1);
    dy[i] = static_cast<int16_t>((centre[-kSide] - centre[kSide]) >> 1);
  }

  const auto xx = smoothedProduct(dx, dx);
  const auto yy = smoothedProduct(dy, dy);
  const auto xy = smoothedProduct(dx, dy);
  std::array<int32_t, kResponses> responses;
  for (int i = 0; i < kResponses; ++i) {
    const int32_t trace = xx[i] + yy[i];
    responses[i] = xx[i] * yy[i] - xy[i] * xy[i] - (trace * trace >> 4);
  }
  return responses;
}

}  // namespace

std::optional<HarrisCorner> bcvLocalHarrisMaxu8(GrayView image, cv::Point point) {
  if (!image.surrounds(point, kHarrisReach, kHarrisReach)) return std::nullopt;

  const auto responses = responsesAround(image, point);
  int best = 0;
  for (int y = 0; y < kCandidatesPerAxis; ++y) {
    for (int i = y * kSide; i < y * kSide + kCandidatesPerAxis; ++i) {
      best = responses[i] > responses[best] ? i : best;
    }
  }
  if (responses[best] < 0) return std::nullopt;

  const cv::Point first = point - cv::Point(kCandidatesPerAxis / 2, kCandidatesPerAxis / 2);
  return HarrisCorner{first + cv::Point(best % kSide, best / kSide), responses[best]};
}

}  // namespace mfnr
