#include "mfnr/platform/work_image.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>
#include <numeric>

#include <opencv2/core.hpp>

#include "mfnr/platform/immortal.h"
#include "mfnr/platform/memory_geometry.h"

namespace mfnr {
namespace {

// Smaller images come from the heap, which tends to keep that much ready: neither faults nor a huge
// page to clear.
constexpr size_t kMinMappedBytes = kHugePageBytes;

// The address sanitizer sees overruns only in memory from the heap.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMapLargeImages = false;
#else
constexpr bool kMapLargeImages = true;
#endif

constexpr size_t roundUpToHugePage(size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

class HugePageAllocator final : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void*, size_t* steps, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    size_t bytes = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      steps[i] = bytes;
      bytes *= sizes[i];
    }

    // One page more than needed, so that the pixels can start on a page boundary. What is never
    // touched costs address space only.
    auto block = std::make_unique<cv::UMatData>(this);
    block->size = roundUpToHugePage(bytes) + kHugePageBytes;
    void* mapping =
        mmap(nullptr, block->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    madvise(mapping, block->size, MADV_HUGEPAGE);

    const auto address = reinterpret_cast<uintptr_t>(mapping);
    block->origdata = static_cast<uchar*>(mapping);
    block->data = block->origdata + (roundUpToHugePage(address) - address);
    return block.release();
  }

  bool allocate(cv::UMatData* block, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return block != nullptr;
  }

  void deallocate(cv::UMatData* block) const override {
    munmap(block->origdata, block->size);
    delete block;
  }
};

}  // namespace

cv::Mat makeWorkImage(cv::Size size, int type) {
  const size_t bytes = static_cast<size_t>(size.width) * size.height * CV_ELEM_SIZE(type);

  cv::Mat image;
  if (kMapLargeImages && bytes >= kMinMappedBytes) image.allocator = &immortal<HugePageAllocator>();
  image.create(size, type);
  // The block remembers who frees it; a later create() on this header is an ordinary one.
  image.allocator = nullptr;
  return image;
}

std::vector<cv::Mat> makeStackedImages(int cols, const std::vector<int>& heights, int type) {
  const int stride = cv::alignSize(cols, kCacheLineBytes / CV_ELEM_SIZE1(type));
  const cv::Mat stack = makeWorkImage({stride, std::reduce(heights.begin(), heights.end())}, type);
  std::vector<cv::Mat> images;
  int top = 0;
  for (const int rows : heights) {
    images.push_back(stack(cv::Rect(0, top, cols, rows)));
    top += rows;
  }
  return images;
}

}  // namespace mfnr
