/*
 * Runs captures on random input and under concurrent aborts, and checks what must hold whatever
 * the arguments are. For the first, an Abuser draws settings, frames and rectangles from one seed,
 * and runRandomCapture registers and fuses them and compares the planes with copies made before.
 * For the second, each burst is captured alone as a reference, then repeatedly by several clients
 * at once, each with its own handle. Draws share one generator, so adding or moving one changes
 * what a seed produces from there on.
 */
#include <chrono>
#include <climits>
#include <cstdlib>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/client.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

using namespace pexodefs;

// Text that is not a number counts as 0, as std::atoi gives it, so a mistyped capture count runs
// no captures.
int environmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

// Draws the arguments of one capture.
class Abuser {
 public:
  explicit Abuser(int seed) : _rng(0x9E3779B97F4A7C15 * (seed + 1)) {}

  pexo::MfnrTunableParams settings() {
    pexo::MfnrTunableParams params;
    params.imageRegDesc = ImageRegistrationDescriptorSelector{_pick({0, 1, 1, -7})};
    params.imageRegMode = ImageRegistrationAccuracyMode{_pick({0, 1, 1, 2})};
    params.deghostingStrength = _strength();
    params.localMotionSmoothingStrength = _strength();
    params.lumaDenoiseStrength = _strength();
    params.chromaDenoiseStrength = _strength();
    return params;
  }

  std::vector<Nv21> frames() {
    const cv::Size size = _size();
    std::vector<Nv21> frames =
        makeBurst({.size = size,
                   .frames = size.area() > 500'000 ? 2 : _pick({1, 2, 3, _rng.uniform(1, 14)}),
                   .noiseSigma = _pick({0, 2, 8, 60}),
                   .shake = _pick({0.0, 0.01, 0.03, 0.2}),
                   .movingObject = _oneIn(2),
                   .seed = _rng.next()})
            .frames;
    // With 1 each frame is replaced, with 3 about one in three, with INT_MAX practically none.
    const int oddOnesOut = _pick({1, 3, INT_MAX, INT_MAX});
    const int stridePadding = padding();
    for (Nv21& frame : frames) {
      if (_oneIn(oddOnesOut)) {
        frame = blankFrame(size, _pick({0, 128, 255}));
        addNoise(frame.y, _pick({0, 3, 200}), _rng);
      }
      frame = paddedCopy(frame, stridePadding);
    }
    return frames;
  }

  int padding() { return _pick({0, 0, 1, 13, 64}); }

  // Mostly what the registration reported.
  cv::Rect rectangle(cv::Rect reported) {
    if (!_oneIn(12)) return reported;
    // Each field goes wild by itself, so x + width can exceed the range of int.
    const auto wild = [&](int sane) {
      return _pick({sane, sane, sane + _rng.uniform(-40, 40), 0, -1, INT_MIN, INT_MAX});
    };
    return {wild(reported.x), wild(reported.y), wild(reported.width), wild(reported.height)};
  }

 private:
  // Entries are equally likely, so repeating one raises its odds: of {0, 1, 1, 2}, 1 comes up half
  // the time. Draws among the entries are all made, from left to right, before one is picked.
  template <typename T>
  T _pick(std::initializer_list<T> choices) {
    return choices.begin()[_rng(choices.size())];
  }

  bool _oneIn(int n) { return _rng(n) == 0; }

  // Tiny; about the limits of the denoiser and of the motion analysis; past the first downscale.
  int _side() {
    return _pick({_rng.uniform(1, 15), _rng.uniform(1, 70), _rng.uniform(110, 135),
                  _rng.uniform(120, 260), _rng.uniform(120, 260), _rng.uniform(290, 420)});
  }

  // Now and then a long strip, or large enough for the second downscale.
  cv::Size _size() {
    if (_oneIn(200)) return {_rng.uniform(1200, 1300), _rng.uniform(1200, 1300)};
    const cv::Size strip{_rng.uniform(1000, 3000), _rng.uniform(1, 130)};
    if (_oneIn(40)) return _pick({strip, cv::Size(strip.height, strip.width)});
    return {_side(), _side()};
  }

  float _strength() {
    using Limits = std::numeric_limits<float>;
    if (!_oneIn(3)) return _rng.uniform(0.0f, 1.2f);
    const float magnitude =
        _pick({0.0f, Limits::denorm_min(), 1e-9f, 0.001f, 0.02f, 1.0f, 2.0f, 300.0f, 1e10f,
               Limits::max(), Limits::infinity(), Limits::quiet_NaN()});
    return _oneIn(2) ? magnitude : -magnitude;
  }

  cv::RNG _rng;
};

void runRandomCapture(int seed) {
  Abuser abuser(seed);
  const ScopedHandle handle(abuser.settings());
  const std::vector<Nv21> frames = abuser.frames();
  const cv::Rect whole({}, frames[0].y.size());
  const int padding = frames[0].y.step - whole.width;
  const auto allBytes = [&] {
    std::vector<std::vector<uint8_t>> bytes;
    for (const Nv21& frame : frames) bytes.push_back(bytesOutside(frame, {}));
    return bytes;
  };
  const auto sources = allBytes();

  std::vector<Nv21> registered{frames[0]};
  std::vector<cv::Rect> rects{abuser.rectangle(whole)};
  for (const Nv21& frame : std::span(frames).subspan(1)) {
    Nv21 out = paddedCopy(blankFrame(whole.size()), padding);
    const std::vector<uint8_t> between = bytesOutside(out, whole);
    const auto [status, roi] = registerFrame(handle, frames[0], frame, out);
    ASSERT_EQ(status, kStatusOk);
    ASSERT_EQ(roi & whole, roi);
    ASSERT_TRUE(bytesOutside(out, whole) == between);
    registered.push_back(out);
    rects.push_back(abuser.rectangle(roi));
  }

  const int outPadding = abuser.padding();
  // out starts as a copy of this, so a byte changed outside the reported rectangle shows in the
  // comparison below.
  const Nv21 before = paddedCopy(blankFrame(whole.size(), 77), outPadding);
  Nv21 out = paddedCopy(before, outPadding);
  const Fusion fusion = fuse(handle, registered, rects, out);
  ASSERT_EQ(fusion.status, kStatusOk);
  ASSERT_FALSE(fusion.roi.empty());
  ASSERT_EQ(fusion.roi & whole, fusion.roi);
  // A NaN compares false and so fails here too.
  ASSERT_TRUE(fusion.confidence >= 0 && fusion.confidence <= 1) << fusion.confidence;
  // Five frames must count as 4 when blended, and as 1 when the confidence is 0.
  ASSERT_EQ(fusion.framesBlended, fusion.confidence == 0 ? 1 : frames.size() - 1);
  if (fusion.confidence == 0 && frames.size() > 1) {
    ASSERT_TRUE(sameImage(out, frames[0]));
  }
  ASSERT_TRUE(bytesOutside(out, fusion.roi) == bytesOutside(before, fusion.roi));
  ASSERT_TRUE(allBytes() == sources);
}

// MFNR_ABUSE_CAPTURES makes the run longer, and MFNR_ABUSE_FIRST_SEED picks where it starts.
TEST(Abuse, RandomCapturesEndSanelyAndStayInsideTheirPlanes) {
  const int first = environmentNumber("MFNR_ABUSE_FIRST_SEED", 0);
  const int end = first + environmentNumber("MFNR_ABUSE_CAPTURES", 150);
  // A failed assertion ends runRandomCapture and then this loop. A first seed of 42 with a capture
  // count of 1 repeats seed 42 alone.
  for (int seed = first; seed < end && !HasFailure(); ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_NO_THROW(runRandomCapture(seed));
  }
}

// One client's captures, of which a second thread aborts two in three at a random moment.
void captureUnderAborts(const Burst& burst, const Fusion& fusionAlone, const Nv21& pictureAlone,
                        uint64_t seed) {
  using Clock = std::chrono::steady_clock;
  const cv::Rect whole({}, burst.truth.y.size());
  const ScopedHandle handle;
  // These frames are reused from round to round, so a capture after an aborted one starts with
  // whatever that one left in them and must still match the reference.
  std::vector<Nv21> registered = blankFrames(burst.frames.size() - 1, whole.size());
  cv::RNG rng(seed);
  Clock::duration lastDuration{};

  for (int round = 0; round < 12; ++round) {
    // Rounds 0, 3, 6 and 9 run unaborted and measure the duration within which the next two rounds
    // draw their delay. Round 0 has to be one of them, as the duration starts at zero.
    const bool abort = round % 3 != 0;
    Nv21 out = blankFrame(whole.size());
    MfnrSetFrameRunningState(handle, true);
    // The delay is drawn on this thread before the new one starts, so rng is not shared. The
    // thread joins as the round ends, so a late abort comes before the next round sets the running
    // state.
    std::jthread aborter([&, delay = lastDuration * rng.uniform(0.0, 1.0)] {
      if (!abort) return;
      std::this_thread::sleep_for(delay);
      MfnrAbortFrame(handle);
    });
    const Clock::time_point start = Clock::now();
    const Fusion fusion = capture(handle, burst.frames, registered, out);
    MfnrSetFrameRunningState(handle, false);

    if (!abort) {
      lastDuration = Clock::now() - start;
      EXPECT_EQ(fusion, fusionAlone);
      EXPECT_TRUE(sameImage(out, pictureAlone));
    } else if (fusion.status == kStatusAborted) {
      EXPECT_TRUE(sameImage(out, blankFrame(whole.size())));
    } else if (fusion.confidence == 0) {
      EXPECT_EQ(fusion, (Fusion{kStatusOk, whole, 0.0f, 1}));
      EXPECT_TRUE(sameImage(out, burst.frames[0]));
    } else {
      // The blend, with or without its denoising.
      EXPECT_EQ(fusion, fusionAlone);
      // 36 dB allows a root mean square error of about 4 grey levels: 255 / 10^(36 / 20).
      EXPECT_GT(cv::PSNR(out.y, pictureAlone.y), 36.0);
    }
  }
}

TEST(Abuse, ConcurrentCapturesSurviveAbortsAndDoNotDisturbEachOther) {
  constexpr int kClients = 4;
  std::vector<Burst> bursts;
  std::vector<Fusion> fusions;
  std::vector<Nv21> pictures;
  for (int i = 0; i < kClients; ++i) {
    const cv::Size size(320 + 50 * i, 240 + 30 * i);
    bursts.push_back(makeBurst({.size = size, .frames = 3, .shake = 0.01, .seed = 1u + i}));
    pictures.push_back(blankFrame(size));
    std::vector<Nv21> registered = blankFrames(2, size);
    fusions.push_back(capture(ScopedHandle(), bursts[i].frames, registered, pictures[i]));
    // With a reference confidence of 0, a blend could not be told from the fallback to the first
    // frame.
    ASSERT_GT(fusions[i].confidence, 0);
  }
  // Declared last, the threads join before the data they refer to is destroyed. Each takes its own
  // copy of i, which the loop goes on changing.
  std::vector<std::jthread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] { captureUnderAborts(bursts[i], fusions[i], pictures[i], 1 + i); });
  }
}

}  // namespace
}  // namespace mfnr::test
