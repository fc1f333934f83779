/*
 * Checks the platform helpers: the vector target of the build, saturating conversions, log lines
 * and the lifetime of work images.
 */
#include <sys/mman.h>

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "mfnr/platform/log.h"
#include "mfnr/platform/saturate.h"
#include "mfnr/platform/simd.h"
#include "mfnr/platform/work_image.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

TEST(Simd, TheBuildSelectsAVectorTarget) {
  EXPECT_EQ(HWY_STATIC_TARGET, HWY_ARCH_ARM_A64 ? HWY_NEON : HWY_AVX2);
}

TEST(Saturate, ConversionsEndAtTheRangeAndTakeNanForZero) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // 2.5 and -3.5 both round to the even neighbour, 2 and -4. 2147483520 is the largest float below
  // 2^31 and passes unchanged; the next float is 2^31 itself and saturates.
  const struct {
    float value;
    int truncated, rounded;
  } cases[] = {{2.5f, 2, 2},
               {-3.5f, -3, -4},
               {2147483520.0f, 2147483520, 2147483520},
               {2147483648.0f, INT32_MAX, INT32_MAX},
               {-kInfinity, INT32_MIN, INT32_MIN},
               {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(truncateSaturated<int>(c.value), c.truncated) << c.value;
    EXPECT_EQ(roundToEvenSaturated<int>(c.value), c.rounded) << c.value;
  }
  EXPECT_EQ(truncateSaturated<uint8_t>(-1.5), 0);
  // 255.5 rounds to 256 and is then cut to 255.
  EXPECT_EQ(roundToEvenSaturated<uint8_t>(255.5), 255);
}

TEST(Log, EachMessageIsTaggedAndEndsItsLineOnce) {
  EXPECT_EQ(logOf([] {
              logLine(LogTag::kWrapper, "a %d", 1);
              // This message brings its own line end and must not get a second one.
              logLine(LogTag::kDriver, "\tb\n");
              logLine(LogTag::kStage, "c");
            }),
            "velkmfnrwrapper: a 1\nvelkmfnr: \tb\nzu: c\n");
}

TEST(WorkImage, HoldsItsPixelsUntilTheLastHeaderGoes) {
  // At two bytes a pixel the second size takes exactly 2 MiB and the third 2 KiB more, so that
  // images on both sides of that size are covered.
  for (const cv::Size size : {cv::Size(5, 3), cv::Size(1024, 1024), cv::Size(1025, 1024)}) {
    const cv::Mat expected = randomPlane(size, CV_16SC1);
    cv::Mat image = makeWorkImage(size, CV_16SC1);
    const cv::Mat other = image;
    expected.copyTo(image);
    image.release();
    EXPECT_TRUE(sameImage(other, expected));
  }
}

// Under the address sanitizer all images come from the heap.
#ifndef __SANITIZE_ADDRESS__
TEST(WorkImage, ALargeOneGivesItsMemoryBack) {
  // Rows of 64 KiB start on a page, whatever its size.
  cv::Mat image = makeWorkImage({1 << 16, 100}, CV_8UC1);
  void* const firstRow = image.ptr(0);
  void* const lastRow = image.ptr(99);
  // msync fails for an address that is not mapped, so it can probe the page after the release
  // without touching it. It needs the address of a page start, hence the row length.
  const auto isMapped = [](void* page) { return msync(page, 1, MS_ASYNC) == 0; };
  EXPECT_TRUE(isMapped(firstRow) && isMapped(lastRow));
  image.release();
  EXPECT_FALSE(isMapped(firstRow) || isMapped(lastRow));
}
#endif

}  // namespace
}  // namespace mfnr::test
