/*
 * The first call sets OpenCV's thread count to 0, so its parallel loops run sequentially.
 */
#include "mfnr/platform/opencv_threads.h"

#include <mutex>

#include <opencv2/core/utility.hpp>

namespace mfnr {

void keepStaticOpenCvSerial() {
#ifdef MFNR_STATIC_OPENCV
  static std::once_flag once;
  std::call_once(once, cv::setNumThreads, 0);
#endif
}

}  // namespace mfnr
