#include "mfnr/deghost/blur_sizes.h"

#include <algorithm>

#include "mfnr/platform/saturate.h"

namespace mfnr {

BlurSizes::BlurSizes(cv::Size image, const MfnrDeghostingStates& states, float noiseSigma)
    : _image(image) {
  const auto side = static_cast<float>(std::max(image.width, image.height));
  const auto odd = [](float size) { return truncateSaturated<int>(size) | 1; };
  const float preBlurFraction = noiseSigma * 0.25f * states.preBlurBase;
  _preBlur = odd(side * preBlurFraction);
  _leastAccumulator = states.accumBlurDivisor > 0 ? odd(side / states.accumBlurDivisor) : 0;
  _mask = odd(side * states.maskBlurFraction);
}

int BlurSizes::accumulator(int64_t stirringPixels) const {
  const int64_t area = _image.area();
  const int64_t least = _leastAccumulator;
  return _limit(2 * least - least * std::min(100 * stirringPixels, area) / area);
}

int BlurSizes::_limit(int64_t size) const {
  const int largestOdd = (std::min(_image.width, _image.height) - 1) | 1;
  return static_cast<int>(std::clamp<int64_t>(size, 1, largestOdd));
}

}  // namespace mfnr
