/*
 * Runs whole bursts through fusion and judges the picture, the region, the confidence and the
 * count of blended frames that come back. Synthetic bursts come with their noise-free truth, so
 * quality is measured as a gain over the anchor, which is the first frame. Other tests pin the
 * exact bytes, the conditions for denoising and the fallback that returns the anchor unchanged.
 * That fallback reports success, with confidence 0 and one frame blended, so callers can't tell it
 * from the status.
 */
#include <bit>
#include <climits>

#include <gmock/gmock.h>

#include "tests/support/client.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

using namespace pexodefs;
using testing::HasSubstr;

// How much closer to the truth `result` is than `anchor`, in dB.
double gain(const cv::Mat& result, const cv::Mat& anchor, const cv::Mat& truth, cv::Rect region) {
  // Halving the root mean square error gains about 6 dB.
  return cv::PSNR(result(region), truth(region)) - cv::PSNR(anchor(region), truth(region));
}

// FNV-1a.
uint64_t checksum(const Nv21& frame) {
  uint64_t hash = 0xCBF29CE484222325;
  // An empty rectangle excludes nothing, so every byte of the frame enters the hash.
  for (const uint8_t byte : bytesOutside(frame, {})) hash = (hash ^ byte) * 0x100000001B3;
  return hash;
}

TEST(Fusion, AHandHeldBurstGainsSixDecibelsAndKeepsItsBrightness) {
  const Burst burst = makeBurst({.size = {1280, 960}, .frames = 6, .noiseSigma = 8, .shake = 0.01});
  const Nv21& anchor = burst.frames[0];
  std::vector<Nv21> registered = blankFrames(5, anchor.y.size());
  Nv21 out = paddedCopy(blankFrame(anchor.y.size(), 3), 5);
  // Taken before the capture, this copy is the reference for the last check: whatever lies outside
  // the returned region has to keep its old bytes.
  const Nv21 before = paddedCopy(out, 5);

  const Fusion fusion = capture(ScopedHandle(), burst.frames, registered, out);
  ASSERT_EQ(fusion.status, kStatusOk);
  EXPECT_GT(fusion.confidence, 0.9f);
  // The anchor is not counted, so six frames give 5.
  EXPECT_EQ(fusion.framesBlended, 5u);
  EXPECT_GT(fusion.roi.width, 1240);
  EXPECT_LT(fusion.roi.width, 1280);
  // Averaging six frames with equal, independent noise gains at most 10 log10(6), about 7.8 dB.
  // The limit leaves room for uneven weights and resampling.
  EXPECT_GT(gain(out.y, anchor.y, burst.truth.y, fusion.roi), 6.0);
  EXPECT_GT(gain(out.vu, anchor.vu, burst.truth.vu, chromaRegion(fusion.roi)), 5.0);
  EXPECT_NEAR(cv::mean(out.y(fusion.roi))[0], cv::mean(burst.truth.y(fusion.roi))[0], 0.5);
  EXPECT_TRUE(bytesOutside(out, fusion.roi) == bytesOutside(before, fusion.roi));
}

TEST(Fusion, AnObjectCrossingTheSceneLeavesNoGhost) {
  const Burst burst = makeBurst({.size = {960, 720}, .shake = 0.01, .movingObject = true});
  const Nv21& anchor = burst.frames[0];
  std::vector<Nv21> registered = blankFrames(5, anchor.y.size());
  Nv21 out = blankFrame(anchor.y.size());
  const Fusion fusion = capture(ScopedHandle(), burst.frames, registered, out);
  // The motion has to lower the confidence, but not so far that the burst is given up.
  EXPECT_GT(fusion.confidence, 0.6f);
  EXPECT_LT(fusion.confidence, 0.99f);

  // A sixth of the ball blended in would stand out from the noise in any patch along its path, and
  // redden it by 10 levels.
  const cv::Rect path = burst.objectPath;
  for (int y = path.y; y < path.br().y; y += 16) {
    for (int x = path.x; x < path.br().x; x += 16) {
      const cv::Rect patch(x, y, 16, 16);
      // Where the object passed, falling back to the anchor alone is good enough, so a patch need
      // not gain but may hardly lose.
      EXPECT_GT(gain(out.y, anchor.y, burst.truth.y, patch), -0.5) << patch;
      const cv::Rect pairs = chromaRegion(patch);
      // Channel 0 is V, which rises with red. The limit is half the shift that a sixth of the ball
      // would cause.
      EXPECT_LT(cv::mean(out.vu(pairs))[0], cv::mean(burst.truth.vu(pairs))[0] + 5) << patch;
    }
  }
  // The strip above row 300 stays clear of the motion, so the full gain is due there even though
  // other parts of the picture are barely blended.
  const cv::Rect still(fusion.roi.tl(), cv::Point(fusion.roi.br().x, 300));
  EXPECT_GT(gain(out.y, anchor.y, burst.truth.y, still), 6.0);
}

// The checksums were recorded from this library. They hold it to the same bytes on every processor
// and across changes that are meant to leave the picture alone.
TEST(Fusion, TheSameFramesGiveTheSameBytesEverywhere) {
  const struct {
    int frames;
    float deghosting, denoise;
    uint64_t picture;
    // The bits of the float, so that the comparison is exact: 0x3F66AB1D is about 0.901.
    uint32_t confidence;
  } cases[] = {{1, 0.5f, 0.0f, 0x8893B4A447A786B7, 0},
               {2, 1.0f, 2.0f, 0xAF7F615D1A2E88E5, 0x3F6BEC0E},
               {6, 0.5f, 0.5f, 0xEFF1267982E9DBD6, 0x3F66AB1D},
               {12, 0.15f, 1.0f, 0x8CE25D25598BD320, 0x3F56BC4A}};
  const Burst burst = makeBurst({.size = {1030, 772}, .frames = 12, .movingObject = true});
  const cv::Rect rects[] = {{}, {3, 5, 1020, 760}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    pexo::MfnrTunableParams params;
    params.deghostingStrength = c.deghosting;
    params.lumaDenoiseStrength = params.chromaDenoiseStrength = c.denoise;
    Nv21 out = blankFrame(burst.truth.y.size());
    const Fusion fusion =
        fuse(ScopedHandle(params), std::span(burst.frames).first(c.frames), rects, out);
    EXPECT_EQ(checksum(out), c.picture);
    EXPECT_EQ(std::bit_cast<uint32_t>(fusion.confidence), c.confidence);
    // A single frame counts as one blended, while 6 frames count as 5.
    EXPECT_EQ(fusion.framesBlended, std::max(c.frames - 1, 1));
  }
}

TEST(Fusion, ASingleFrameIsDenoised) {
  const Burst burst = makeBurst({.size = {641, 481}, .frames = 1, .noiseSigma = 12});
  Nv21 out = blankFrame({641, 481});
  pexo::MfnrTunableParams params;
  params.lumaDenoiseStrength = params.chromaDenoiseStrength = 1.0f;
  const Fusion fusion = fuse(ScopedHandle(params), burst.frames, {}, out);
  // The region is cut to even sizes, from 641 x 481 to 640 x 480, because a chroma pair covers 2 x
  // 2 pixels.
  EXPECT_EQ(fusion, (Fusion{kStatusOk, {0, 0, 640, 480}, 0.0f, 1}));
  EXPECT_GT(gain(out.y, burst.frames[0].y, burst.truth.y, fusion.roi), 2.0);
}

TEST(Fusion, ACleanBlendIsNotDenoised) {
  // The three entries share the pixels of one scene, as copying a cv::Mat copies only its header.
  // The size matters too: 118 is blended here, while a region 117 wide falls back to the anchor
  // below.
  const std::vector<Nv21> frames(3, makeScene({118, 118}));
  Nv21 out = blankFrame({118, 118});
  const std::string log = logOf([&] {
    EXPECT_EQ(fuse(ScopedHandle(), frames, {}, out), (Fusion{kStatusOk, {0, 0, 118, 118}, 1, 2}));
  });
  EXPECT_TRUE(sameImage(out, frames[0]));
  EXPECT_THAT(log, testing::Not(HasSubstr("DTF Y")));
  EXPECT_THAT(log, HasSubstr("\n Blend Confidence = 1.000000, Expected nFrames to Blend = 2, "
                             "Actual nFrames Blended = 2\n"));
}

TEST(Fusion, OnlyABlendWithNoiseAboveTwoLevelsIsDenoised) {
  // Two frames lie one level to either side of the scene, except in their first rows. The fewer
  // those are, the higher the noise measured: 1.98 with 72 rows, and 2.02 with 60.
  const Nv21 scene = makeScene({400, 400});
  for (const auto& [equalRows, denoised] : {std::pair{72, false}, {60, true}}) {
    // Each frame needs pixels of its own, or the two changes below would cancel out in shared
    // memory.
    const std::vector<Nv21> frames = {paddedCopy(scene, 0), paddedCopy(scene, 0)};
    frames[0].y.rowRange(equalRows, 400) += 1;
    frames[1].y.rowRange(equalRows, 400) -= 1;
    Nv21 out = blankFrame({400, 400});
    EXPECT_EQ(fuse(ScopedHandle(), frames, {}, out).confidence, 1.0f);
    // The average of one level up and one level down is the scene itself, so any difference from
    // it comes from the denoiser.
    EXPECT_EQ(!sameImage(out, scene), denoised);
  }
}

// Returns the log. The destination has the frames' strides, which tempts a copy of whole planes.
std::string expectAnchorFallback(std::vector<Nv21> frames,
                                 const std::vector<cv::Rect>& rects = {}) {
  const cv::Rect whole({}, frames[0].y.size());
  // This replaces the headers in the local vector and leaves the caller's pixels alone.
  for (Nv21& frame : frames) frame = paddedCopy(frame, 9);
  // Random contents make a pixel that was not written show up, and the different seeds keep the
  // two planes apart.
  Nv21 out{randomPlane(whole.size(), CV_8UC1, 9, 2), randomPlane(whole.size() / 2, CV_8UC2, 9, 3)};
  const std::vector<uint8_t> padding = bytesOutside(out, whole);
  const std::string log = logOf([&] {
    EXPECT_EQ(fuse(ScopedHandle(), frames, rects, out), (Fusion{kStatusOk, whole, 0.0f, 1}));
  });
  EXPECT_TRUE(sameImage(out, frames[0]));
  EXPECT_EQ(bytesOutside(out, whole), padding);
  EXPECT_THAT(log, HasSubstr("High Variance. Setting confidence and #blended to worst case"));
  return log;
}

// Flakes in a band across the middle, elsewhere in each frame, with sky between them to show the
// noise. With 90 rows 0.58 of the picture is static, with 110 rows 0.54.
std::vector<Nv21> snowstorm(int rows) {
  std::vector<Nv21> frames = blankFrames(4, {640, 480});
  cv::RNG rng;
  for (Nv21& frame : frames) {
    frame.y = 60;
    // The count follows the height of the band to keep the density equal: 500 flakes for 480 rows,
    // 114 for 110.
    for (int flake = 0; flake < 500 * rows / 480; ++flake) {
      // The upper bounds are exclusive and leave 8 pixels for the flake, so that none reaches past
      // the band or the picture. The generator runs on from frame to frame, which puts the flakes
      // elsewhere each time.
      const cv::Point corner{rng.uniform(0, 632), (480 - rows) / 2 + rng.uniform(0, rows - 8)};
      frame.y(cv::Rect(corner, cv::Size(8, 8))) = 220;
    }
    addNoise(frame.y, 4, rng);
  }
  return frames;
}

TEST(Fusion, ABurstThatIsMostlyMotionFallsBackToTheAnchor) {
  // With 110 rows the static share of 0.54 is just too low, while the 0.58 of 90 rows passes in
  // the next test.
  for (const int rows : {480, 110}) {
    EXPECT_THAT(expectAnchorFallback(snowstorm(rows)),
                HasSubstr("High variance and low blend confidence detected..Returning anchor"));
  }
}

TEST(Fusion, HighVarianceOrALowStaticShareAloneIsStillBlended) {
  // Variance is high only where every frame differs from the anchor.
  std::vector<Nv21> withALull = snowstorm(480);
  // The second frame now equals the anchor, so the variance is low however much the others move.
  withALull[1] = withALull[0];
  for (const auto& [frames, highVariance] : {std::pair{snowstorm(90), true}, {withALull, false}}) {
    Nv21 out = blankFrame({640, 480});
    Fusion fusion{};
    const std::string log = logOf([&] { fusion = fuse(ScopedHandle(), frames, {}, out); });
    EXPECT_EQ(log.find("High Variance observed") != log.npos, highVariance);
    // The two cases are opposites: high variance with enough static picture, and low variance
    // without it. The fallback needs both faults at once.
    EXPECT_EQ(fusion.confidence > 0.55f, highVariance) << fusion.confidence;
    EXPECT_EQ(fusion.framesBlended, 3u);
  }
}

TEST(Fusion, TooSmallARegionFallsBackToTheAnchor) {
  const std::vector<Nv21> frames = makeBurst({.size = {201, 201}, .frames = 3}).frames;
  // The rectangles meet at column 100 but share no pixel, so their intersection is empty.
  expectAnchorFallback(frames, {{}, {0, 0, 100, 201}, {100, 0, 101, 201}});
  expectAnchorFallback(frames, {{}, {0, 0, 117, 201}});
  // Adding position and size would overflow an int here, so the region has to be intersected
  // without relying on that sum.
  expectAnchorFallback(frames, {{}, {INT_MAX, INT_MIN, INT_MAX, INT_MIN}});
  expectAnchorFallback(makeBurst({.size = {46, 100}, .frames = 1}).frames);
  expectAnchorFallback(makeBurst({.size = {1, 1}, .frames = 2}).frames);
}

TEST(Fusion, BadArgumentsAreRefusedWithNothingWritten) {
  const ScopedHandle handle;
  const Nv21 frame = blankFrame({16, 16}, 7);
  Nv21 out = blankFrame({16, 16});
  const uint8_t* y[] = {frame.y.data, frame.y.data, nullptr};
  const uint8_t* vu[] = {frame.vu.data, frame.vu.data, frame.vu.data};
  const RoiWindow rois[3] = {};
  // Odd starting values for the three outputs reveal any write by a refused call.
  RoiWindow roi{1, 2, 3, 4};
  float confidence = -1;
  unsigned blended = 9;
  const auto call = [&](unsigned long h, auto srcY, auto srcVU, auto validRois, unsigned frames,
                        unsigned width = 16, unsigned stride = 0) {
    return MfnryPGmb6U2bt(h, srcY, srcVU, frames, stride, 0, width, 16, out.y.data, out.vu.data, 0,
                          0, validRois, nullptr, roi, confidence, blended);
  };
  EXPECT_EQ(call(0, y, vu, rois, 2), kStatusInvalidHandle);
  EXPECT_EQ(call(handle, y, vu, rois, 0), kStatusBadArgument);
  EXPECT_EQ(call(handle, nullptr, vu, rois, 2), kStatusBadArgument);
  EXPECT_EQ(call(handle, y, nullptr, rois, 2), kStatusBadArgument);
  EXPECT_EQ(call(handle, y, vu, nullptr, 2), kStatusBadArgument);
  EXPECT_EQ(call(handle, y, vu, rois, 2, 0), kStatusBadArgument);
  // 16 rows of 2^27 bytes make 2^31, one more than an int can hold.
  EXPECT_EQ(call(handle, y, vu, rois, 2, 16, 1 << 27), kStatusBadArgument);
  // A stride one byte short of the row, like the null third plane below, raises an exception
  // instead of returning a status.
  EXPECT_THROW(call(handle, y, vu, rois, 2, 16, 15), cv::Exception);
  EXPECT_THROW(call(handle, y, vu, rois, 3), cv::Exception);
  EXPECT_TRUE(sameImage(out, blankFrame({16, 16})));
  EXPECT_THAT(roi, testing::FieldsAre(1, 2, 3, 4));
  EXPECT_EQ(confidence, -1);
  EXPECT_EQ(blended, 9u);

  // A single frame's rectangles are not read.
  EXPECT_EQ(call(handle, y, vu, nullptr, 1), kStatusOk);
}

}  // namespace
}  // namespace mfnr::test
