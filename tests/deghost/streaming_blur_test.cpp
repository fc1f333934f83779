/*
 * Checks the blur that runs through a row pipeline with a ring buffer, reading and writing the
 * same image, against blurByFormula.
 */
#include "mfnr/deghost/streaming_blur.h"

#include <gtest/gtest.h>

#include "tests/deghost/mask_reference.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

cv::Mat blurredInPlace(const cv::Mat& image, int size) {
  cv::Mat out = paddedCopy(image, 3);
  cv::Mat ring(blurRingRows(size), image.cols, CV_32SC1);
  _OperationPipeline<8> pipeline;
  // The copy is both source and destination, so the blur has to keep what later rows still need
  // before it overwrites a row.
  addBlur(pipeline, out, size, ring, out);
  pipeline.run();
  return out;
}

TEST(StreamingBlur, FollowsTheFormula) {
  for (const int size : {2, 3, 5, 10, 13, 22, 33, 101}) {
    // From images that the box just fits to one that goes round the ring many times.
    for (const cv::Size spare : {cv::Size(0, 0), {1, 2}, {30, 1}, {67, 600}}) {
      // size | 1 is the side of the window that is summed, so a size of 10 needs 11 x 11 pixels.
      const cv::Mat image = randomPlane(cv::Size(size | 1, size | 1) + spare, CV_8UC1);
      ASSERT_TRUE(sameImage(blurredInPlace(image, size), blurByFormula(image, size)))
          << size << " over " << image.size();
    }
  }
}

TEST(StreamingBlur, AnEvenBoxHasAGainAndWhiteStaysWhite) {
  const auto flat = [](int side, int value) {
    return cv::Mat(side, side, CV_8UC1, cv::Scalar(value));
  };
  // Size 10 sums 121 pixels but divides by 100, so 100 becomes 121. White is capped at 255.
  EXPECT_TRUE(sameImage(blurredInPlace(flat(40, 100), 10), flat(40, 121)));
  for (int size = 2; size <= 210; ++size) {
    const cv::Mat white = flat(size + 2, 255);
    ASSERT_TRUE(sameImage(blurredInPlace(white, size), white)) << size;
  }
}

}  // namespace
}  // namespace mfnr::test
