/*
 * Cuts an 8 x 8 patch from the anchor, picks a search window in the frame around the prediction,
 * and turns the best match into a pair of patch centres. Both trackers share the preparation and
 * matchNCC(), and differ in whether the window is the frame's own pixels or a resampled copy.
 * matchNCC() gives a top left corner relative to its window, so each tracker adds the offset to
 * the patch centre before going back to frame coordinates.
 */
#include "mfnr/registration/ncc_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "mfnr/registration/warped_window.h"

namespace mfnr {
namespace {

constexpr double kMinCorrelation = 0.5;

// From the top left corner of a patch to its centre.
const cv::Point2f kToPatchCentre(kPatchSide / 2, kPatchSide / 2);

// What the image holds of the square around `centre`, if a patch fits into that. The bounds become
// integers only once they are known to be small, and not a number fails the test.
std::optional<cv::Rect> clippedSquare(cv::Point2f centre, int side, cv::Size image) {
  // For side 8 and a centre at 10.3 this gives 6, so the square covers pixels 6 to 13.
  const double x = std::rint(centre.x - static_cast<float>(side / 2));
  const double y = std::rint(centre.y - static_cast<float>(side / 2));
  const double left = std::max(x, 0.0);
  const double top = std::max(y, 0.0);
  // For side 18 and a centre at 5, x is -4 and the square is cut to 14 columns, starting at 0.
  const double width = std::min<double>(x + side, image.width) - left;
  const double height = std::min<double>(y + side, image.height) - top;
  if (!(width >= kPatchSide && height >= kPatchSide)) return std::nullopt;
  return cv::Rect(cv::Rect2d(left, top, width, height));
}

// What both trackers start from.
struct Search {
  Patch patch;
  cv::Point2f patchCentre;  // in the anchor
  cv::Rect window;          // in the frame
};

std::optional<Search> prepareSearch(GrayView anchor, cv::Size frameSize, cv::Point2f point,
                                    cv::Point2f prediction) {
  // Here the side equals the smallest size allowed, so any clipping at all makes it fail and the
  // patch is always complete.
  const auto patchArea = clippedSquare(point, kPatchSide, anchor.size);
  const auto window = clippedSquare(prediction, kSearchWindowSide, frameSize);
  if (!patchArea || !window) return std::nullopt;

  // The centre is that of the pixels really copied, a whole pixel, and not `point` with its
  // fraction.
  Search search{{}, cv::Point2f(patchArea->tl()) + kToPatchCentre, *window};
  const GrayView source = anchor.window(*patchArea);
  for (int y = 0; y < kPatchSide; ++y) {
    std::memcpy(&search.patch[y * kPatchSide], source.row(y), kPatchSide);
  }
  return search;
}

// The window must be square with an even side. Side 18 gives 11 positions per axis, up to 5 pixels
// either way from the centre 9, which uses the window exactly; side 8 leaves a single position.
std::optional<cv::Point2f> matchInSquare(GrayView window, const Patch& patch, double threshold) {
  const int side = window.size.width;
  const NccMatch match =
      bcvNCCPatchOnSquare8x8u8(patch, window, {side / 2, side / 2}, side - kPatchSide + 1);
  if (match.status != NccStatus::kFound) return std::nullopt;
  // A threshold of 0.5 asks for a score of at least 64. Scores above 128 come from rounding on
  // nearly flat blocks and are no real match.
  if (match.score > kPerfectScore || match.score < kPerfectScore * threshold) return std::nullopt;
  return cv::Point2f(match.centre) - kToPatchCentre + match.subPixel;
}

std::optional<cv::Point2f> matchInAnyShape(GrayView window, const Patch& patch, double threshold) {
  // OpenCV calls a flat template a perfect match everywhere.
  if (std::ranges::adjacent_find(patch, std::not_equal_to()) == patch.end()) return std::nullopt;

  // Wraps the pixels without copying them. The cast is needed by the constructor only, as
  // matchTemplate() just reads its input.
  const cv::Mat image(window.size, CV_8UC1, const_cast<uint8_t*>(window.pixels), window.stride);
  const cv::Matx<uint8_t, kPatchSide, kPatchSide> pattern(patch.data());
  cv::Mat correlation;
  // A window 14 wide and 18 high gives a map 7 wide and 11 high, one entry for each position of
  // the patch.
  cv::matchTemplate(image, pattern, correlation, cv::TM_CCOEFF_NORMED);
  double best;
  cv::Point position;
  cv::minMaxLoc(correlation, nullptr, &best, nullptr, &position);
  if (!(best >= threshold)) return std::nullopt;
  return position;
}

cv::Point roundHalfAway(cv::Point2f p) {
  return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

}  // namespace

std::optional<cv::Point2f> matchNCC(GrayView window, const Patch& patch, double threshold) {
  const auto [width, height] = window.size;
  // A window clipped at one edge is usually no longer square and takes the general path; one
  // clipped equally on both axes, say to 14 x 14, still suits the kernel.
  const bool suitsKernel = width == height && width % 2 == 0 && width <= kSearchWindowSide;
  return suitsKernel ? matchInSquare(window, patch, threshold)
                     : matchInAnyShape(window, patch, threshold);
}

std::optional<PointPair> trackNCCPerGrid(GrayView anchor, GrayView frame, cv::Point2f point,
                                         cv::Point2f prediction) {
  const auto search = prepareSearch(anchor, frame.size, point, prediction);
  if (!search) return std::nullopt;

  const auto match = matchNCC(frame.window(search->window), search->patch, kMinCorrelation);
  if (!match) return std::nullopt;
  return PointPair{search->patchCentre,
                   cv::Point2f(search->window.tl()) + (*match + kToPatchCentre)};
}

std::optional<PointPair> trackNCCPerGridWarped(GrayView anchor, GrayView frame, cv::Point2f point,
                                               cv::Point2f prediction,
                                               const cv::Matx33d& homography) {
  const auto search = prepareSearch(anchor, frame.size, point, prediction);
  if (!search) return std::nullopt;

  // Only the size of the search window is used here. Its place comes from the anchor point and the
  // homography.
  const WarpedWindow window(frame, homography, roundHalfAway(point), search->window.size());
  const auto match = matchNCC(window.view(), search->patch, kMinCorrelation);
  if (!match) return std::nullopt;
  // The match is rounded to a pixel of the resampled window before being traced back, which drops
  // its fraction.
  return PointPair{search->patchCentre, window.sourceOf(roundHalfAway(*match + kToPatchCentre))};
}

}  // namespace mfnr
