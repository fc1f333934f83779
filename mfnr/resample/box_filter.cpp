/*
 * Averages the window around each pixel, choosing the method by pixel type and window size. The
 * fast path turns source rows into rows of sums, held in a ring, and makes each output row from
 * the sum rows that its window needs. OpenCV takes the remaining cases.
 */
#include "mfnr/resample/box_filter.h"

#include <algorithm>
#include <array>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "mfnr/platform/work_image.h"
#include "mfnr/resample/window_sums.h"

namespace mfnr {
namespace {

template <size_t K>
void filterBySums(const cv::Mat& src, cv::Mat& dst, cv::Size ksize) {
  const int n = K * src.cols;
  const int radius = ksize.height / 2;
  const BoxScale scale = makeBoxScale(static_cast<uint32_t>(ksize.width) * ksize.height);
  std::vector<uint32_t> prefix(n);
  // A window needs its own sum rows and the one before them.
  cv::Mat ring = makeWorkImage({n, ksize.height + 1}, CV_32SC1);
  const auto sumRow = [&](int y) { return ring.ptr<uint32_t>(y % ring.rows); };

  int summed = 0;
  for (int y = 0; y < src.rows; ++y) {
    // Runs ahead to the window's last row. With a height of 3, output row 5 needs sum rows 3 to 6,
    // which just fill the 4 ring rows; summing further ahead would overwrite one still in use.
    for (; summed < std::min(y + radius + 1, src.rows); ++summed) {
      addPrefixSums<K>(src.ptr(summed), src.cols, prefix.data());
      bcvBoxFilterMxNCombXPerRow<K>(prefix.data(), src.cols, ksize.width / 2, sumRow(summed));
    }
    boxMeanRow(verticalWindow(y, src.rows, radius, sumRow), n, scale, dst.ptr(y));
  }
}

bool isOddAndFits(int window, int length) { return window % 2 == 1 && window <= length; }

}  // namespace

void bcvBoxFilter(const cv::Mat& src, cv::Mat& dst, cv::Size ksize) {
  if (src.depth() != CV_8U || src.channels() > 3) {
    cv::blur(src, dst, ksize, {-1, -1}, cv::BORDER_REFLECT_101);
    return;
  }

  cv::Mat result = makeWorkImage(src.size(), src.type());
  if (isOddAndFits(ksize.width, src.cols) && isOddAndFits(ksize.height, src.rows)) {
    constexpr std::array kFilters = {filterBySums<1>, filterBySums<2>, filterBySums<3>};
    // The check at the top leaves 1 to 3 channels here.
    kFilters[src.channels() - 1](src, result, ksize);
  } else if (!src.empty()) {
    // Isolated, a view is mirrored at its own borders here too.
    cv::blur(src, result, ksize, {-1, -1}, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
  }
  dst = result;
}

}  // namespace mfnr
