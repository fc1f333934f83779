#pragma once

#include <cstdint>
#include <utility>

#include <opencv2/core/utility.hpp>

namespace mfnr {

// Times the steps of a stage for the log, in milliseconds. It runs from its construction.
class Stopwatch {
 public:
  // The time since the previous lap, or since the start for the first.
  double lap() {
    const int64_t now = cv::getTickCount();
    return milliseconds(now - std::exchange(_lapStart, now));
  }

  // The time since the start.
  double total() const { return milliseconds(cv::getTickCount() - _start); }

 private:
  static double milliseconds(int64_t ticks) {
    return static_cast<double>(ticks) * 1000.0 / cv::getTickFrequency();
  }

  int64_t _start = cv::getTickCount();
  int64_t _lapStart = _start;
};

}  // namespace mfnr
