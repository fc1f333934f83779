/*
 * Exercises the abort protocol of a handle from two threads. A capture is marked as running, a
 * second thread asks for an abort and blocks, and the first thread releases it by ending the
 * capture or by withdrawing the request. Without a running capture the abort returns at once.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "mfnr/api/handle_value.h"
#include "tests/support/client.h"

namespace mfnr::test {
namespace {

using namespace pexodefs;

TEST(Cancellation, AnAbortWhileNothingRunsLeavesNoTrace) {
  const ScopedHandle handle;
  EXPECT_EQ(MfnrAbortFrame(handle), kStatusOk);
  EXPECT_EQ(MfnrIsFrameAborted(handle), 0u);
}

TEST(Cancellation, AnAbortWaitsUntilTheCaptureEndsOrItIsWithdrawn) {
  for (const bool withdraw : {false, true}) {
    const ScopedHandle handle;
    ASSERT_EQ(MfnrSetFrameRunningState(handle, true), kStatusOk);
    // The launch policy matters: a deferred call would not start before get(), and the loop below
    // would spin forever.
    auto abort = std::async(std::launch::async, [&] { return MfnrAbortFrame(handle); });
    while (!MfnrIsFrameAborted(handle)) std::this_thread::yield();
    EXPECT_EQ(abort.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);

    EXPECT_EQ(withdraw ? MfnrResetFrameAbortFlag(handle) : MfnrSetFrameRunningState(handle, false),
              kStatusOk);
    EXPECT_EQ(abort.get(), kStatusOk);
    EXPECT_EQ(MfnrIsFrameAborted(handle), 0u);
    // In the withdrawn case the test never ended the capture itself, yet the running flag has to
    // be clear as well.
    EXPECT_FALSE(recordOf(handle)->runningFlag.isSet());
  }
}

TEST(Cancellation, HandleZeroIsHarmless) {
  EXPECT_EQ(MfnrIsFrameAborted(0), 0u);
  EXPECT_EQ(MfnrAbortFrame(0), kStatusInvalidHandle);
  EXPECT_EQ(MfnrResetFrameAbortFlag(0), kStatusInvalidHandle);
  EXPECT_EQ(MfnrSetFrameRunningState(0, true), kStatusInvalidHandle);
  // These two calls accept handle zero and report success, unlike the setters above.
  EXPECT_EQ(Mfnry101(0, 1, 2), kStatusOk);
  EXPECT_EQ(Mfnry202(0), kStatusOk);
}

}  // namespace
}  // namespace mfnr::test
