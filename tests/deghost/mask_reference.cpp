/*
 * Computes motion masks the slow way, as expected values for the tests. masksByFormula walks from
 * the anchor outwards in both directions and calls maskOfFrame for each frame, which classifies
 * the local variance of the difference, updates an accumulator with the brightness differences,
 * and blurs and thresholds that into a mask. The accumulator carries motion from one frame to the
 * next within a direction, while the variance map is shared by both directions.
 */
#include "tests/deghost/mask_reference.h"

#include <bit>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "mfnr/deghost/brightening.h"
#include "mfnr/platform/saturate.h"

namespace mfnr::test {
namespace {

using Plane = cv::Mat_<uint8_t>;

int toInt(float value) { return truncateSaturated<int>(value); }

Plane blurIfAny(const Plane& image, int64_t size) {
  const int side = std::min(image.rows, image.cols);
  // The box may not exceed the largest odd number within the shorter side, 45 for a side of 46.
  size = std::min<int64_t>(size, side % 2 ? side : side - 1);
  return size >= 2 ? blurByFormula(image, size) : image.clone();
}

Plane brighten(const Plane& image, bool useCurve, float offset) {
  const auto table = generateLutBrightening(useCurve, offset);
  Plane out = image.clone();
  for (uint8_t& v : out) {
    // Only the two ends of each run of eight entries are read; values between them are
    // interpolated with a slope in eighths.
    const int base = table[v & ~7];
    const int slope = std::lround((table[v | 7] - base) * 8 / 7.0);
    v = std::clamp((8 * base + slope * (v & 7) + 4) >> 3, 0, 255);
  }
  return out;
}

uint8_t sigmoid(int v, float center, float width) {
  const auto term = [](float a) -> float { return std::abs(1.0 - 1.0 / (expf(a) + 1.0f)); };
  // Divided by its own value at v = 0, so that no difference gives level 0. With center 10.67 and
  // width 2, v = 4 gives q = 247 and the result 8.
  const float q = term(-(v - center) / width) / term(center / width) * 255.0f;
  return 255 - std::clamp(toInt(std::rint(q)), 0, 255);
}

float warpError(const Plane& anchor, const Plane& frame, float noiseSigma) {
  const auto block = [&](int top, int left) {
    float sum = 0;
    for (int i = 0; i < 64; ++i) {
      const float a = anchor(top + i / 8, left + i % 8);
      const float b = frame(top + i / 8, left + i % 8);
      sum += std::abs(a - b) / (std::max(a, b) + 1);
    }
    return sum * 0.015625f;
  };
  // The far blocks start 16 pixels before the edge, the near ones at 16, so each side needs at
  // least 24 pixels.
  const int bottom = anchor.rows - 16;
  const int right = anchor.cols - 16;
  const float blocks = block(16, 16) + block(16, right) + block(bottom, 16) + block(bottom, right);
  const float error = blocks * 0.25f + noiseSigma / -255.0f;
  return error > 0 ? error : 0;
}

Plane maskOfFrame(const Plane& anchor, const Plane& frame, const MfnrDeghostingStates& s,
                  float sigma, float gain, Plane& accumulator, Plane& varianceMap) {
  // A poorer match lowers the scale, and with it both variance thresholds and the sigmoid centre,
  // so motion is found sooner.
  const float scale = 1.0f + -0.5f * warpError(anchor, frame, sigma);
  const cv::Mat_<float> variance = localVarianceByFormula(frame, anchor);
  const Plane classes =
      classesByFormula(variance, gain, toInt(sigma * sigma * (scale * s.lowVarianceFactor)),
                       toInt(sigma * sigma * (scale * s.highVarianceFactor)));

  const float side = std::max(frame.rows, frame.cols);
  const int preBlur = toInt(side * (sigma * 0.25f * s.preBlurBase)) | 1;
  const float offset =
      static_cast<float>(cv::mean(anchor)[0]) - static_cast<float>(cv::mean(frame)[0]);
  const Plane a = blurIfAny(brighten(anchor, s.useBrighteningCurve, 0), preBlur);
  const Plane b = blurIfAny(
      brighten(frame, s.useBrighteningCurve, s.useMeanCompensation ? offset : 0), preBlur);

  for (int y = 0; y < frame.rows; ++y) {
    for (int x = 0; x < frame.cols; ++x) {
      // The map keeps 128 only where no frame so far was in the low class. Borders have no
      // variance and are left as they are.
      if (!std::isnan(variance(y, x)) && classes(y, x) == 0) varianceMap(y, x) = 0;
      const int index = std::min(toInt(std::abs(a(y, x) - b(y, x)) * gain), 255);
      const uint8_t level = sigmoid(index, scale * s.sigmoidCenter, s.sigmoidWidth);
      accumulator(y, x) =
          accumulateByFormula(accumulator(y, x), classes(y, x), level, s.decayFactor);
    }
  }

  const int64_t k = toInt(side / s.accumBlurDivisor) | 1;
  const int64_t size =
      2 * k - std::min(k, k * cv::countNonZero(classes) * 100 / frame.size().area());
  const Plane spread = blurIfAny(accumulator, s.accumBlurDivisor > 0 ? size : 1);
  // The comparison yields 0 or 255, and the last blur turns the hard edge into a ramp.
  return blurIfAny(Plane(spread > s.maskThreshold), toInt(side * s.maskBlurFraction) | 1);
}

}  // namespace

cv::Mat blurByFormula(const cv::Mat& image, int size) {
  const int radius = size / 2;
  const int side = 2 * radius + 1;
  const unsigned area = size * size;
  // Drops low bits of the sum as the area grows. A size of 13 has area 169, shift 1 and scale 388,
  // and white comes back as 255.
  const int shift = area >= 128 ? std::bit_width(area) - 7 : 0;
  const int scale = static_cast<float>(1 << shift) / area * 32768.0f + 0.5f;

  cv::Mat padded;
  cv::Mat_<double> sums;
  // The clone matters for views: copyMakeBorder would otherwise take border pixels from the parent
  // image instead of reflecting.
  cv::copyMakeBorder(image.clone(), padded, radius, radius, radius, radius, cv::BORDER_REFLECT_101);
  cv::integral(padded, sums, CV_64F);
  Plane out(image.size());
  for (int y = 0; y < out.rows; ++y) {
    for (int x = 0; x < out.cols; ++x) {
      const int64_t sum =
          sums(y, x) + sums(y + side, x + side) - sums(y, x + side) - sums(y + side, x);
      out(y, x) = std::min<int64_t>(255, (2 * scale * (sum >> shift) + 32768) >> 16);
    }
  }
  return out;
}

cv::Mat_<float> localVarianceByFormula(const cv::Mat& frame, const cv::Mat& anchor) {
  cv::Mat difference;
  cv::Mat_<float> sums;
  cv::Mat_<double> squares;
  cv::absdiff(frame, anchor, difference);
  // Single-precision sums are part of the expected result. Wider ones would round differently and
  // could move a pixel near a threshold to another class.
  cv::integral(difference, sums, squares, CV_32F, -1);

  cv::Mat_<float> variance(frame.size(), NAN);
  for (int y = 7; y <= frame.rows - 9; ++y) {
    for (int x = 7; x <= frame.cols - 9; ++x) {
      const auto window = [&](const auto& in) {
        return in(y - 7, x - 7) + in(y + 8, x + 8) - in(y - 7, x + 8) - in(y + 8, x - 7);
      };
      const float sum = window(sums);
      variance(y, x) = (window(squares) + double{sum * sum / -225.0f}) / 224.0;
    }
  }
  return variance;
}

cv::Mat classesByFormula(const cv::Mat_<float>& variance, float gain, float low, float high) {
  Plane classes(variance.size());
  std::transform(variance.begin(), variance.end(), classes.begin(), [&](float v) {
    // A value equal to low is already in the middle class, and one equal to high in the top class.
    return std::isnan(v) || v * gain < low ? 0x00 : v * gain >= high ? 0xFF : 0x80;
  });
  return classes;
}

uint8_t accumulateByFormula(uint8_t old, uint8_t varianceClass, uint8_t level, float decay) {
  if (varianceClass == 0xFF) return 255;
  if (varianceClass == 0x00 || level == 0) return std::clamp(toInt(decay * old), 0, 255);
  // Motion rises at once and fades slowly: with decay 0.5, an old 200 falls to 150 at level 100,
  // while a level of 200 replaces an old 100 directly.
  return old > level ? std::clamp(toInt((1 - decay) * level + decay * old), 0, 255) : level;
}

MotionMasks masksByFormula(const std::vector<cv::Mat>& frames, int anchorIndex,
                           const MfnrDeghostingStates& states, float noiseSigma) {
  const Plane anchor = frames[anchorIndex];
  // All entries share one zeroed buffer, which the anchor keeps. step must therefore assign a new
  // image, not write into the old one.
  std::vector<cv::Mat> masks(frames.size(), Plane::zeros(anchor.size()));
  Plane accumulator = Plane::zeros(anchor.size());
  Plane varianceMap(anchor.size(), 128);
  const auto step = [&](int i) {
    const float gain = std::abs(i - anchorIndex) == 1 ? states.neighbourGain : 1.0f;
    masks[i] = maskOfFrame(anchor, frames[i], states, noiseSigma, gain, accumulator, varianceMap);
  };
  for (int i = anchorIndex - 1; i >= 0; --i) step(i);
  // The forward walk must not inherit motion from the backward one. varianceMap is not reset,
  // since it has to cover both.
  accumulator = 0;
  for (int i = anchorIndex + 1; i < std::ssize(frames); ++i) step(i);

  // Starts below 0, at -2775 for 100 x 100 pixels, so more than 2800 inner pixels have to survive
  // to pass the limit of 25.
  int count = -15 * anchor.rows - 15 * anchor.cols + 225;
  for (int y = 15; y < anchor.rows - 15; ++y) {
    for (int x = 15; x < anchor.cols - 15; ++x) count += varianceMap(y, x) != 0;
  }
  return {masks, count > toInt(anchor.total() * 0.25f / 100.0f)};
}

}  // namespace mfnr::test
