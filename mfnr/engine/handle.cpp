/*
 * Answers a driver's poll of the abort flag, logging only when set.
 */
#include "mfnr/engine/handle.h"

namespace mfnr {

bool abortRequested(const MfnrHandle& handle, LogTag tag, const char* function) {
  if (!handle.abortFlag.isSet()) return false;
  logLine(tag, "\n Aborting: MFNR %s", function);
  return true;
}

}  // namespace mfnr
