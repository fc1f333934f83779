/*
 * Touches an image page by page, as workers claim stretches of one huge page from a shared
 * counter.
 */
#include "mfnr/dtf/fresh_pages.h"

#include <algorithm>
#include <atomic>

#include "mfnr/pipeline/thread_pool.h"
#include "mfnr/platform/memory_geometry.h"

namespace mfnr {

void faultInOnPool(cv::Mat& image) {
  // Counts elements, which equal bytes only for CV_8UC1.
  const size_t bytes = image.total();
  std::atomic<size_t> claimed = 0;
  _ThreadPool<4>::run([&] {
    for (size_t begin; (begin = claimed.fetch_add(kHugePageBytes)) < bytes;) {
      const size_t end = std::min(begin + kHugePageBytes, bytes);
      for (size_t i = begin; i < end; i += kPageBytes) image.data[i] = 0;
    }
  });
}

}  // namespace mfnr
