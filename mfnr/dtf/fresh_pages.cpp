#include "mfnr/dtf/fresh_pages.h"

#include <algorithm>
#include <atomic>

#include "mfnr/pipeline/thread_pool.h"

namespace mfnr {

void faultInOnPool(cv::Mat& image) {
  constexpr size_t kPageBytes = size_t{4} << 10;
  constexpr size_t kHugePageBytes = size_t{2} << 20;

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
