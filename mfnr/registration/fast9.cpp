#include "mfnr/registration/fast9.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "mfnr/platform/simd.h"

namespace mfnr {
namespace {

constexpr int kCircleSize = 16;
constexpr std::array<int, kCircleSize> kCircleX = {0, 1,  2,  3,  3,  3,  2,  1,
                                                   0, -1, -2, -3, -3, -3, -2, -1};
constexpr std::array<int, kCircleSize> kCircleY = {3,  3,  2,  1,  0, -1, -2, -3,
                                                   -3, -3, -2, -1, 0, 1,  2,  3};

// The circles around adjacent pixels of a row, one pixel in each lane.
template <typename D>
struct Circles {
  HWY_INLINE Circles(const uint8_t* pixel, ptrdiff_t stride) : centre(hn::LoadU(D(), pixel)) {
    for (int k = 0; k < kCircleSize; ++k) {
      ring[k] = hn::LoadU(D(), pixel + kCircleY[k] * stride + kCircleX[k]);
    }
  }

  // The greatest grey level that a whole arc of 9 reaches, and the least that one stays within.
  hn::Vec<D> brightestArc() const { return _bestArc(kMin, kMax); }
  hn::Vec<D> darkestArc() const { return _bestArc(kMax, kMin); }

  hn::Vec<D> centre;
  hn::Vec<D> ring[kCircleSize];

 private:
  static constexpr auto kMin = [](hn::Vec<D> a, hn::Vec<D> b) { return hn::Min(a, b); };
  static constexpr auto kMax = [](hn::Vec<D> a, hn::Vec<D> b) { return hn::Max(a, b); };

  // Every arc is a run of 8 from an odd position, with the pixel before it or the one after it.
  HWY_INLINE hn::Vec<D> _bestArc(auto worse, auto better) const {
    constexpr int kRuns = kCircleSize / 2;
    hn::Vec<D> twos[kRuns], fours[kRuns];
    for (int k = 0; k < kRuns; ++k)
      twos[k] = worse(ring[2 * k + 1], ring[(2 * k + 2) % kCircleSize]);
    for (int k = 0; k < kRuns; ++k) fours[k] = worse(twos[k], twos[(k + 1) % kRuns]);
    const auto arc = [&](int k) {
      const auto end = better(ring[2 * k], ring[(2 * k + 9) % kCircleSize]);
      return worse(worse(fours[k], fours[(k + 2) % kRuns]), end);
    };
    hn::Vec<D> best = arc(0);
    for (int k = 1; k < kRuns; ++k) best = better(best, arc(k));
    return best;
  }
};

// The lanes in which `bright` lies above the centre, or `dark` below it, by more than the
// threshold.
template <typename V>
HWY_INLINE auto standsOut(V centre, V bright, V dark, V threshold) {
  return hn::Max(hn::SaturatedSub(bright, centre), hn::SaturatedSub(centre, dark)) > threshold;
}

// The quick test, which every corner passes: an arc holds one of any two opposite pixels.
template <typename D>
HWY_INLINE hn::Mask<D> bcvIsPixelACorner(const Circles<D>& circles, hn::Vec<D> threshold) {
  constexpr int kOpposite = kCircleSize / 2;
  auto bright = hn::Set(D(), 255);
  auto dark = hn::Zero(D());
  for (int k = 0; k < kOpposite; ++k) {
    bright = hn::Min(bright, hn::Max(circles.ring[k], circles.ring[k + kOpposite]));
    dark = hn::Max(dark, hn::Min(circles.ring[k], circles.ring[k + kOpposite]));
  }
  return standsOut(circles.centre, bright, dark, threshold);
}

template <typename D>
HWY_INLINE hn::Mask<D> check_fast9_corner(const Circles<D>& circles, hn::Vec<D> threshold) {
  return standsOut(circles.centre, circles.brightestArc(), circles.darkestArc(), threshold);
}

// Bit i says whether pixel[i] is a corner.
template <typename D>
HWY_INLINE unsigned cornerBits(D d, const uint8_t* pixel, ptrdiff_t stride, hn::Vec<D> threshold) {
  const Circles<D> circles(pixel, stride);
  if (hn::AllFalse(d, bcvIsPixelACorner(circles, threshold))) return 0;
  std::array<uint8_t, 8> bits{};
  hn::StoreMaskBits(d, check_fast9_corner(circles, threshold), bits.data());
  return bits[0] | bits[1] << 8;
}

// Scans in blocks of the most lanes, up to kLanes, that the area is wide enough for. The last block
// of a row moves left until it fits, so nothing outside the image is read.
template <int kLanes>
size_t scan(GrayView image, cv::Rect area, uint8_t threshold, std::span<cv::Point> corners) {
  if constexpr (kLanes > 1) {
    if (area.width < kLanes) return scan<kLanes / 2>(image, area, threshold, corners);
  }
  const hn::FixedTag<uint8_t, kLanes> d;
  const cv::Point end = area.br();
  size_t count = 0;
  for (int y = area.y; y < end.y; ++y) {
    for (int x = area.x; x < end.x; x += kLanes) {
      const int start = std::min(x, end.x - kLanes);
      unsigned bits = cornerBits(d, image.row(y) + start, image.stride, hn::Set(d, threshold));
      for (bits >>= x - start; bits != 0; bits &= bits - 1) {
        corners[count++] = {x + std::countr_zero(bits), y};
        if (count == corners.size()) return count;
      }
    }
  }
  return count;
}

}  // namespace

std::span<cv::Point> bcvCornerFast9u8(GrayView image, int threshold, int border,
                                      std::span<cv::Point> corners) {
  const int inset = std::max(border, kFastRadius);
  const cv::Rect area(inset, inset, image.size.width - 2 * inset, image.size.height - 2 * inset);
  if (area.empty() || corners.empty()) return {};
  return corners.first(scan<16>(image, area, cv::saturate_cast<uint8_t>(threshold), corners));
}

int score_9(GrayView image, cv::Point pixel) {
  const Circles<hn::FixedTag<uint8_t, 1>> circle(image.at(pixel), image.stride);
  const int centre = hn::GetLane(circle.centre);
  const int brighterBy = hn::GetLane(circle.brightestArc()) - centre;
  const int darkerBy = centre - hn::GetLane(circle.darkestArc());
  return std::max(brighterBy, darkerBy) - 1;
}

}  // namespace mfnr
