// Aborts at exact points of a call. The log and the stopwatches give the moments: this program is
// linked so that the library's write() and cv::getTickCount() arrive here, on the capture's thread.

#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include <gmock/gmock.h>

#include "mfnr/api/handle_value.h"
#include "tests/support/client.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

using namespace pexodefs;

// Both hooks are unsynchronized globals and idle while empty, so set or clear them between library
// calls.
std::function<void(std::string_view)> onMessage;
std::function<void()> onTick;

// Raises the abort flag when a message with the given text is logged. `withdraw` clears it again as
// soon as a check has seen it.
class AbortAt {
 public:
  // The hook captures this and the text is kept as a view, so the object must stay in place and
  // the text must outlive it.
  AbortAt(unsigned long handle, std::string_view text, bool withdraw = false)
      : _record(*recordOf(handle)), _text(text), _withdraw(withdraw) {
    onMessage = [this](std::string_view message) { _read(message); };
  }
  ~AbortAt() {
    onMessage = nullptr;
    _record.abortFlag.set(false);
  }

  std::string aborts;

 private:
  void _read(std::string_view message) {
    // Abort reports are tested first, so one that happens to contain the text is collected and
    // does not raise the flag again.
    if (message.find("\n Aborting: MFNR ") != message.npos) {
      aborts += message;
      if (_withdraw) _record.abortFlag.set(false);
    } else if (message.find(_text) != message.npos) {
      _record.abortFlag.set(true);
    }
  }

  MfnrHandle& _record;
  std::string_view _text;
  bool _withdraw;
};

TEST(Abort, ARegistrationStopsAtItsNextCheck) {
  const std::string driver = "velkmfnr: \n Aborting: MFNR MfnrRegister\n";
  const std::string entry = "velkmfnrwrapper: \n Aborting: MFNR MfnriKtXNRGAUM\n";
  // A flag raised inside the driver and left up is reported there and again by the entry on the
  // way out. A withdrawn one is reported by the driver alone, yet the call must still return the
  // aborted status. In the last two cases the warp has already run, so the output has pixels
  // despite that status.
  const struct {
    const char* after;
    bool withdraw;
    std::string aborts;
    bool written;
  } cases[] = {
      {"dstStrideY", false, entry, false},
      {"computeHomography: Total", false, driver + entry, false},
      {"computeHomography: Total", true, driver, false},
      {"localizeHomography: Total", false, driver + entry, false},
      {"bcvWarpPerspectiveNV21: total", true, driver, true},
      {"MfnrRegister: Total", false, entry, true},
  };
  const Burst burst = makeBurst({.size = {320, 240}, .frames = 2, .shake = 0.01});
  const ScopedHandle handle;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    Nv21 out = blankFrame({320, 240});
    AbortAt abort(handle, c.after, c.withdraw);
    const auto [status, roi] = registerFrame(handle, burst.frames[0], burst.frames[1], out);
    EXPECT_EQ(status, kStatusAborted);
    EXPECT_EQ(roi, kUnwritten);
    EXPECT_EQ(abort.aborts, c.aborts);
    EXPECT_EQ(cv::countNonZero(out.y) > 0, c.written);
  }
}

TEST(Abort, AFusionThatHasNotBegunWritesNothing) {
  const Burst burst = makeBurst({.size = {160, 120}, .frames = 3});
  const ScopedHandle handle;
  Nv21 out = blankFrame({160, 120});
  AbortAt abort(handle, "=== Mfnr Process ===");
  EXPECT_EQ(fuse(handle, burst.frames, {}, out), Fusion{kStatusAborted});
  EXPECT_EQ(abort.aborts, "velkmfnrwrapper: \n Aborting: MFNR MfnryPGmb6U2bt\n");
  EXPECT_TRUE(sameImage(out, blankFrame({160, 120})));
}

TEST(Abort, AFusionStoppedAtAnyMomentStillDeliversAPicture) {
  const cv::Size size(160, 120);
  const Burst burst = makeBurst({.size = size, .frames = 3});
  const ScopedHandle handle;
  Nv21 finished = blankFrame(size);
  const Fusion unaborted = fuse(handle, burst.frames, {}, finished);
  const auto noiseOf = [&](const Nv21& frame) { return cv::norm(frame.y, burst.truth.y); };

  // What the client gets as the abort comes later and later.
  std::vector<std::string> outcomes;
  for (int moment = 0; outcomes.empty() || outcomes.back() != "finished"; ++moment) {
    Nv21 out = blankFrame(size);
    // The count starts anew for each fusion. With moment = 2 the first two ticks clear the flag
    // and the third raises it. Once moment exceeds the ticks of a fusion the flag stays down,
    // which gives the finished picture and ends the loop.
    onTick = [&, ticks = 0]() mutable { recordOf(handle)->abortFlag.set(ticks++ >= moment); };
    const Fusion fusion = fuse(handle, burst.frames, {}, out);
    onTick = nullptr;
    MfnrResetFrameAbortFlag(handle);

    std::string outcome;
    if (fusion == Fusion{kStatusAborted} && sameImage(out, blankFrame(size))) {
      outcome = "nothing";
    } else if (fusion == Fusion{kStatusOk, {{}, size}, 0.0f, 1} &&
               sameImage(out, burst.frames[0])) {
      outcome = "anchor";
    } else {
      // Past the anchor, the reported result must equal the unaborted one, and the L2 distance to
      // the true luma must be below 0.65 of the first frame's. The pixels alone tell a blend from
      // a finished picture.
      ASSERT_EQ(fusion, unaborted);
      ASSERT_LT(noiseOf(out), 0.65 * noiseOf(burst.frames[0]));
      outcome = sameImage(out, finished) ? "finished" : "blend";
    }
    // Repeats collapse, so the final check demands each outcome once and in this order. Falling
    // back to an earlier one would add an entry.
    if (outcomes.empty() || outcomes.back() != outcome) outcomes.push_back(outcome);
  }
  EXPECT_THAT(outcomes, testing::ElementsAre("nothing", "anchor", "blend", "finished"));
}

}  // namespace
}  // namespace mfnr::test

extern "C" ssize_t __real_write(int file, const void* data, size_t size);

extern "C" ssize_t __wrap_write(int file, const void* data, size_t size) {
  if (mfnr::test::onMessage) mfnr::test::onMessage({static_cast<const char*>(data), size});
  return __real_write(file, data, size);
}

// Visible, because the linker also redirects the calls of a shared OpenCV.
extern "C" MFNR_EXPORT int64_t __wrap__ZN2cv12getTickCountEv() {
  if (mfnr::test::onTick) mfnr::test::onTick();
  // A constant count makes the intervals measured with it zero; for these tests the number of
  // calls is what matters.
  return 0;
}
