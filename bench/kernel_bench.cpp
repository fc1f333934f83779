// The main kernels on a 12-megapixel frame, each followed by its counterpart in OpenCV.

#include <opencv2/imgproc.hpp>

#include "bench/timing.h"
#include "mfnr/registration/ncc_tracker.h"
#include "mfnr/resample/box_filter.h"
#include "mfnr/resample/resize.h"
#include "mfnr/resample/warp.h"
#include "tests/support/client.h"

namespace mfnr::test {
namespace {

const Burst& burst() {
  static const Burst instance = makeBurst({.size = {4000, 3000}, .frames = 2, .shake = 0.01});
  return instance;
}

const Nv21& frame() { return burst().frames[1]; }

// Lets OpenCV use this many threads for a scope.
class OpenCvThreads {
 public:
  explicit OpenCvThreads(int count) { cv::setNumThreads(count); }
  ~OpenCvThreads() { cv::setNumThreads(_before); }

 private:
  int _before = cv::getNumThreads();
};

void warp(benchmark::State& state) {
  Nv21 out = blankFrame(frame().y.size());
  const cv::Matx33f motion = burst().motions[1];
  for (auto _ : state) bcvWarpPerspectiveNV21(frame().y, frame().vu, out.y, out.vu, motion);
}
MFNR_TIMED(warp, kMillisecond);

void opencvWarp(benchmark::State& state) {
  const OpenCvThreads threads(8);
  Nv21 out = blankFrame(frame().y.size());
  const cv::Matx33d motion = burst().motions[1];
  const cv::Matx33d halve = cv::Matx33d::diag({0.5, 0.5, 1.0});
  for (auto _ : state) {
    cv::warpPerspective(frame().y, out.y, motion, out.y.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    cv::warpPerspective(frame().vu, out.vu, halve * motion * halve.inv(), out.vu.size(),
                        cv::INTER_NEAREST | cv::WARP_INVERSE_MAP);
  }
}
MFNR_TIMED(opencvWarp, kMillisecond);

// Times filter(luma, out) on one thread. `out` persists, for the filter to reuse if it can.
template <typename Filter>
void timeFilter(benchmark::State& state, Filter filter) {
  const OpenCvThreads threads(1);
  cv::Mat out;
  filter(frame().y, out);
  for (auto _ : state) filter(frame().y, out);
}

void shrink(benchmark::State& state) {
  timeFilter(state, [](const cv::Mat& in, cv::Mat& out) {
    bcvResize(in, out, {}, 0.25, 0.25, cv::INTER_AREA, -1);
  });
}
MFNR_TIMED(shrink, kMillisecond);

void opencvShrink(benchmark::State& state) {
  timeFilter(state, [](const cv::Mat& in, cv::Mat& out) {
    cv::resize(in, out, {}, 0.25, 0.25, cv::INTER_AREA);
  });
}
MFNR_TIMED(opencvShrink, kMillisecond);

void boxFilter(benchmark::State& state) {
  timeFilter(state, [](const cv::Mat& in, cv::Mat& out) { bcvBoxFilter(in, out, {5, 5}); });
}
MFNR_TIMED(boxFilter, kMillisecond);

void opencvBoxFilter(benchmark::State& state) {
  timeFilter(state, [](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, {5, 5}); });
}
MFNR_TIMED(opencvBoxFilter, kMillisecond);

// Times search(window, patch) for a clean patch in a noisy window, at a new place each time.
template <typename Search>
void timeSearch(benchmark::State& state, Search search) {
  const cv::Size window(kSearchWindowSide, kSearchWindowSide);
  const cv::Mat& noisy = burst().frames[0].y;
  Patch bytes;
  cv::Mat patch(kPatchSide, kPatchSide, CV_8UC1, bytes.data());
  int x = 0;
  for (auto _ : state) {
    x = (x + 7) % (noisy.cols - window.width);
    burst().truth.y(cv::Rect({x + 4, 1506}, patch.size())).copyTo(patch);
    benchmark::DoNotOptimize(search(noisy(cv::Rect({x, 1500}, window)), bytes, patch));
  }
}

void correlation(benchmark::State& state) {
  timeSearch(state, [](const cv::Mat& window, const Patch& patch, const cv::Mat&) {
    return matchNCC(window, patch, 0.5);
  });
}
MFNR_TIMED(correlation, kMicrosecond);

void opencvCorrelation(benchmark::State& state) {
  cv::Mat scores;
  timeSearch(state, [&](const cv::Mat& window, const Patch&, const cv::Mat& patch) {
    cv::matchTemplate(window, patch, scores, cv::TM_CCOEFF_NORMED);
    return scores.data;
  });
}
MFNR_TIMED(opencvCorrelation, kMicrosecond);

}  // namespace
}  // namespace mfnr::test
