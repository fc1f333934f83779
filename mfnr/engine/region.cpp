#include "mfnr/engine/region.h"

#include <algorithm>
#include <cstdint>

#include "mfnr/platform/saturate.h"

namespace mfnr {
namespace {

// One axis of the region; 64 bits hold the end of any rectangle.
struct Extent {
  int64_t start;
  int64_t end;

  int64_t length() const { return end - start; }

  void intersect(int64_t otherStart, int64_t otherLength) {
    start = std::max(start, otherStart);
    end = std::min(end, otherStart + otherLength);
  }

  // Shrinks about the centre to the rounded limit. False if it is no longer than that.
  bool trimTo(float limit) {
    const int kept = truncateSaturated<int>(limit + 0.5f);
    if (length() <= kept) return false;
    start += (length() - kept) / 2;
    end = start + kept;
    return true;
  }

  void shrinkToEven() {
    start += start % 2;
    end -= end % 2;
  }
};

}  // namespace

cv::Rect computeGoodRoi(cv::Size frame, std::span<const cv::Rect> validRects) {
  Extent x{0, frame.width};
  Extent y{0, frame.height};
  for (const cv::Rect& rect : validRects) {
    x.intersect(rect.x, rect.width);
    y.intersect(rect.y, rect.height);
  }
  if (x.length() <= 0 || y.length() <= 0) return {};

  const float aspect = static_cast<float>(frame.width) / static_cast<float>(frame.height);
  if (!x.trimTo(aspect * static_cast<float>(y.length()))) {
    y.trimTo(static_cast<float>(x.length()) / aspect);
  }

  x.shrinkToEven();
  y.shrinkToEven();
  if (x.length() <= 0 || y.length() <= 0) return {};
  return cv::Rect(x.start, y.start, x.length(), y.length());
}

}  // namespace mfnr
