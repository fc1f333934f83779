/*
 * Registers moved views of synthetic scenes to their anchor and measures how well they line up.
 * The known motion predicts the region that should come back, and the noise-free truth gives the
 * remaining shift and the PSNR inside it. Further tests cover a failed refinement, very wide
 * strides, and frames without detail, moved too far or too small. Most helpers return the region
 * with the status, because pixels outside it are not comparable.
 */
#include <algorithm>
#include <cmath>
#include <tuple>

#include <gmock/gmock.h>

#include "tests/registration/motion_truth.h"
#include "tests/support/client.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

using namespace pexodefs;

// How far, on average over a grid of patches, `image` lies from `truth`, in pixels. Each patch's
// shift is the least-squares solution of the optical flow equation, good up to about a pixel.
double meanMisalignment(const cv::Mat& image, const cv::Mat& truth) {
  constexpr int kGrid = 4;
  // A border of one pixel is left out so that the central differences below can reach every
  // neighbour. For 801 x 601 the patches are 199 x 149.
  const cv::Size patch((truth.cols - 2) / kGrid, (truth.rows - 2) / kGrid);
  double sum = 0;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    const cv::Rect rect({1 + i % kGrid * patch.width, 1 + i / kGrid * patch.height}, patch);
    const auto minus = [](const cv::Mat& a, const cv::Mat& b) {
      // In float, because subtracting byte images would clip negative differences to zero.
      return cv::Mat(cv::Mat_<float>(a) - cv::Mat_<float>(b));
    };
    const cv::Mat dx = minus(truth(rect + cv::Point(1, 0)), truth(rect - cv::Point(1, 0))) / 2;
    const cv::Mat dy = minus(truth(rect + cv::Point(0, 1)), truth(rect - cv::Point(0, 1))) / 2;
    const cv::Mat dt = minus(image(rect), truth(rect));
    const cv::Matx22d normal(dx.dot(dx), dx.dot(dy), dx.dot(dy), dy.dot(dy));
    // On a slope of 4 levels per pixel, a difference of 2 levels reads as half a pixel. Only the
    // length counts, so the sign of the shift doesn't matter.
    sum += cv::norm(normal.solve(cv::Vec2d(dx.dot(dt), dy.dot(dt))));
  }
  return sum / (kGrid * kGrid);
}

// The upright rectangle of anchor pixels that the moved frame shows.
cv::Rect2d visiblePart(cv::Size size, const cv::Matx33d& motion) {
  // The motion leads from the anchor to the moved frame, so its inverse brings the frame's corners
  // back. Of each pair of corners the inner one bounds the result, which keeps the rectangle
  // inside a tilted outline. With offsets of 12 and -8 at 640 x 480 the corners land at (-12, 8)
  // and (627, 487), and clipping to the anchor leaves (0, 8) to (627, 480).
  const cv::Point2d last(size.width - 1, size.height - 1);
  std::vector<cv::Point2d> p{{0, 0}, {last.x, 0}, {0, last.y}, last};
  cv::perspectiveTransform(p, p, motion.inv());
  return cv::Rect2d(cv::Point2d(std::max(p[0].x, p[2].x), std::max(p[0].y, p[1].y)),
                    cv::Point2d(std::min(p[1].x, p[3].x), std::min(p[2].y, p[3].y))) &
         cv::Rect2d({}, cv::Size2d(size));
}

void expectVisiblePart(cv::Rect roi, cv::Size size, const cv::Matx33d& motion) {
  const cv::Rect2d visible = visiblePart(size, motion);
  // Each corner may be off by less than 2 pixels, so a region of the right size in the wrong place
  // fails too.
  EXPECT_LT(cv::norm(cv::Point2d(roi.tl()) - visible.tl()), 2.0) << roi << visible;
  EXPECT_LT(cv::norm(cv::Point2d(roi.br()) - visible.br()), 2.0) << roi << visible;
}

// One size for each of the pyramid's downscale factors.
class RegistrationAtSize : public testing::TestWithParam<cv::Size> {};
INSTANTIATE_TEST_SUITE_P(, RegistrationAtSize,
                         testing::Values(cv::Size(400, 300), cv::Size(801, 601),
                                         cv::Size(1600, 1200)),
                         [](const auto& size) { return std::to_string(size.param.width); });

TEST_P(RegistrationAtSize, AMovedFrameComesBackAlignedInEveryMode) {
  const cv::Size size = GetParam();
  const Burst burst = makeBurst({.size = size, .frames = 5, .noiseSigma = 4, .shake = 0.015});
  const Nv21 anchor = paddedCopy(burst.frames[0], 5);

  // The number encodes both selectors: mode 3 is descriptor 1 with accuracy 1. Each mode also gets
  // a frame, and so a motion, of its own.
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    pexo::MfnrTunableParams params;
    params.imageRegDesc = ImageRegistrationDescriptorSelector{mode % 2};
    params.imageRegMode = ImageRegistrationAccuracyMode{mode / 2};
    const ScopedHandle handle(params);
    const Nv21& frame = burst.frames[1 + mode];
    Nv21 out = paddedCopy(blankFrame(size), 3);

    const auto [status, roi] = registerFrame(handle, anchor, frame, out);
    ASSERT_EQ(status, kStatusOk);
    expectVisiblePart(roi, size, burst.motions[1 + mode]);
    EXPECT_LT(meanMisalignment(out.y(roi), burst.truth.y(roi)), 0.5);
    // Noise of sigma 4 alone allows 36 dB; a misalignment too large for the flow falls far below.
    EXPECT_GT(cv::PSNR(out.y(roi), burst.truth.y(roi)), 33.0);
    EXPECT_GT(cv::PSNR(out.vu(chromaRegion(roi)), burst.truth.vu(chromaRegion(roi))), 31.0);

    Nv21 again = blankFrame(size);
    // The same pictures with other strides have to give the same region and the same bytes.
    EXPECT_EQ(registerFrame(handle, burst.frames[0], paddedCopy(frame, 7), again).validRoi, roi);
    EXPECT_TRUE(sameImage(again, out));
  }
}

TEST_P(RegistrationAtSize, AMoveOfSevenPercentComesBackAligned) {
  const cv::Size size = GetParam();
  const Nv21 scene = makeScene(size);
  // The two parts add up to 0.0696 of the width, or about 28 pixels at a width of 400.
  const cv::Matx33d motion = translation(0.065 * size.width, -0.025 * size.width);
  Nv21 out = blankFrame(size);
  const cv::Rect roi = registerFrame(ScopedHandle(), scene, viewScene(scene, motion), out).validRoi;
  expectVisiblePart(roi, size, motion);
  EXPECT_GT(cv::PSNR(out.y(roi), scene.y(roi)), 33.0);
}

TEST(Registration, AFailedRefinementLeavesTheEstimate) {
  const cv::Size size(640, 480);
  const cv::Matx33d motion = translation(12, -8);
  Nv21 scene = makeScene(size);
  // At a quarter of the contrast, pixels of the scene differ by at most 64 levels, against 200
  // between neighbouring squares of the checkerboard.
  scene.y = scene.y / 4 + 96;

  // A checkerboard vanishes from the pyramid, but drowns every patch of the full-size frame. A gap
  // in it lets the refinement track a point or two, whose fit is implausible.
  for (const cv::Rect gap : {cv::Rect(), cv::Rect(300, 200, 24, 24)}) {
    SCOPED_TRACE(gap);
    Nv21 frame = viewScene(scene, motion);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        if (!gap.contains({x, y})) frame.y.ptr(y)[x] += (x + y) % 2 ? 100 : -100;
      }
    }
    Nv21 out = blankFrame(size);
    const std::string log = logOf([&] {
      expectVisiblePart(registerFrame(ScopedHandle(), scene, frame, out).validRoi, size, motion);
    });
    // The log tells the two failures apart: without a gap the refinement stops before this line,
    // and with one it gets that far. In both cases the region has to match the coarse estimate.
    EXPECT_EQ(log.find("localizeHomography: Total") == log.npos, gap.empty());
  }
}

TEST(Registration, AStrideBeyond16BitsChangesNothing) {
  const cv::Size size(160, 120);
  const Burst burst = makeBurst({.size = size, .frames = 2, .noiseSigma = 2, .shake = 0.015});
  const ScopedHandle handle;
  Nv21 tight = blankFrame(size);
  Nv21 wide = blankFrame(size);
  const cv::Rect roi = registerFrame(handle, burst.frames[0], burst.frames[1], tight).validRoi;
  // The narrow result has to be good in itself before it can serve as the reference.
  EXPECT_LT(meanMisalignment(tight.y(roi), burst.truth.y(roi)), 0.25);

  // This makes a luma row 65544 bytes long. Cut to 16 bits, the stride would be 8.
  const int padding = 65536 + 8 - size.width;
  registerFrame(handle, paddedCopy(burst.frames[0], padding), paddedCopy(burst.frames[1], padding),
                wide);
  EXPECT_TRUE(sameImage(wide, tight));
}

TEST(Registration, AFlatFrameGoesThroughTheIdentity) {
  const Nv21 flat = blankFrame({320, 241}, 200);
  // Filled with 1, so that the zeros expected below must have been written by the call.
  Nv21 out = blankFrame(flat.y.size(), 1);
  Registration result;
  const std::string log = logOf([&] { result = registerFrame(ScopedHandle(), flat, flat, out); });
  EXPECT_EQ(result.validRoi, cv::Rect(0, 0, 319, 240));

  Nv21 expected = blankFrame(flat.y.size(), 200);
  // The last luma column and row lie outside the region and come back as zero, while the chroma is
  // complete.
  expected.y.col(319) = 0;
  expected.y.row(240) = 0;
  EXPECT_TRUE(sameImage(out, expected));
  EXPECT_THAT(log, testing::StartsWith("velkmfnrwrapper: srcStrideY = 320, srcStrideVU = 320, "
                                       "Width x Height = (320 x 241)\n"
                                       "velkmfnrwrapper: dstStrideY = 320, dstStrideVU = 320\n"));
  EXPECT_THAT(log, testing::ContainsRegex("velkmfnr: \n\tMfnrRegister: Total [0-9.]+ ms\n\n$"));
}

TEST(Registration, AFrameMovedTooFarOrTooSmallIsCopied) {
  const Nv21 scene = makeScene({400, 300});
  const auto expectCopied = [](const Nv21& anchor, const Nv21& frame) {
    Nv21 out = paddedCopy(blankFrame(frame.y.size()), 3);
    const auto [status, roi] = registerFrame(ScopedHandle(), anchor, frame, out);
    EXPECT_EQ(status, kStatusOk);
    // The moved frame itself comes back, unaligned and in full, and the status is still OK.
    // Callers can't tell this from a real registration by the status.
    EXPECT_EQ(roi, cv::Rect({}, frame.y.size()));
    EXPECT_TRUE(sameImage(out, frame));
  };
  // A shift of 48 pixels is 12 percent of the width, beyond the 7 percent that is still aligned
  // above.
  expectCopied(scene, viewScene(scene, {1, 0, 48, 0, 1, 0, 0, 0, 1}));
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(7, 100), cv::Size(100, 7)}) {
    // Different seeds make sure that a copy of the anchor would be noticed.
    expectCopied(makeScene(size, 1), makeScene(size, 2));
  }
}

TEST(Registration, BadArgumentsAreRefusedWithNothingWritten) {
  const ScopedHandle handle;
  const Nv21 frame = blankFrame({16, 16}, 7);
  Nv21 out = blankFrame({16, 16});
  RoiWindow roi{1, 2, 3, 4};
  float value = 0.5f;
  const auto call = [&](unsigned long h, unsigned width, unsigned height, unsigned stride,
                        const uint8_t* chroma) {
    // The anchor's chroma is null and its stride absurd in every call, the successful last one
    // included, so neither is used.
    return MfnriKtXNRGAUM(h, frame.y.data, nullptr, 0, ~0u, frame.y.data, chroma, 0, 0, width,
                          height, out.y.data, out.vu.data, 0, stride, nullptr, roi, value);
  };
  EXPECT_EQ(call(0, 16, 16, 0, frame.vu.data), kStatusInvalidHandle);
  EXPECT_EQ(call(handle, 0, 16, 0, frame.vu.data), kStatusBadArgument);
  EXPECT_EQ(call(handle, 16, 0, 0, frame.vu.data), kStatusBadArgument);
  // The area is 2^31, one more than an int can hold.
  EXPECT_EQ(call(handle, 1 << 16, 1 << 15, 0, frame.vu.data), kStatusBadArgument);
  // In 32 bits this product would wrap round to 1 and look harmless.
  EXPECT_EQ(call(handle, ~0u, ~0u, 0, frame.vu.data), kStatusBadArgument);
  EXPECT_EQ(call(handle, 16, 16, 1 << 28, frame.vu.data), kStatusBadArgument);
  // A stride shorter than the row and a null plane raise exceptions, whereas the sizes above are
  // refused with a status.
  EXPECT_THROW(call(handle, 16, 16, 15, frame.vu.data), cv::Exception);
  EXPECT_THROW(call(handle, 16, 16, 0, nullptr), cv::Exception);
  EXPECT_TRUE(sameImage(out, blankFrame({16, 16})));
  EXPECT_THAT(roi, testing::FieldsAre(1, 2, 3, 4));

  EXPECT_EQ(call(handle, 16, 16, 0, frame.vu.data), kStatusOk);
  EXPECT_EQ(value, 0.5f);
}

}  // namespace
}  // namespace mfnr::test
