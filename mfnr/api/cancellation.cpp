// The calls that steer a capture from outside: the abort protocol, the latch, and two inert ones.

#include <atomic>
#include <chrono>
#include <thread>

#include "mfnr/api/handle_value.h"
#include "mfnr/api/nubovisk_mfnr.h"

using namespace mfnr;

unsigned MfnrSetFrameRunningState(unsigned long handle, bool running) {
  if (handle == 0) return pexodefs::kStatusInvalidHandle;
  recordOf(handle)->runningFlag.set(running);
  return pexodefs::kStatusOk;
}

unsigned MfnrAbortFrame(unsigned long handle) {
  if (handle == 0) return pexodefs::kStatusInvalidHandle;
  MfnrHandle& record = *recordOf(handle);

  record.abortFlag.set(true);
  while (record.runningFlag.isSet() && record.abortFlag.isSet()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  record.runningFlag.set(false);
  record.abortFlag.set(false);
  return pexodefs::kStatusOk;
}

unsigned MfnrResetFrameAbortFlag(unsigned long handle) {
  if (handle == 0) return pexodefs::kStatusInvalidHandle;
  recordOf(handle)->abortFlag.set(false);
  return pexodefs::kStatusOk;
}

unsigned MfnrIsFrameAborted(unsigned long handle) {
  return handle != 0 && recordOf(handle)->abortFlag.isSet();
}

unsigned Mfnruf6H4LqsSk() {
  static constinit std::atomic<bool> latch = false;
  return latch.exchange(true);
}

unsigned Mfnry101(unsigned long, unsigned, unsigned) { return pexodefs::kStatusOk; }

unsigned Mfnry202(unsigned long) { return pexodefs::kStatusOk; }
