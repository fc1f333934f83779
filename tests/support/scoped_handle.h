/*
 * Ties a handle to a scope: the field initialiser gets it from Mfnry303 before a constructor body
 * runs, and the destructor passes it to Mfnry404. Copying is deleted because two owners would hand
 * back the same handle twice.
 */
#pragma once

#include "mfnr/api/nubovisk_mfnr.h"

namespace mfnr::test {

// A handle for the length of a scope.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  // Drops the status; call configure directly to check it.
  explicit ScopedHandle(const pexo::MfnrTunableParams& params) { configure(params); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Mfnry404(_handle); }

  operator unsigned long() const { return _handle; }

  unsigned configure(const pexo::MfnrTunableParams& params) const {
    return Mfnrjmf9K6K5NQ(_handle, params.enableGyro, params.imageRegDesc, params.imageRegMode,
                          params.deghostingStrength, params.localMotionSmoothingStrength,
                          params.lumaDenoiseStrength, params.chromaDenoiseStrength);
  }

 private:
  unsigned long _handle = Mfnry303();
};

}  // namespace mfnr::test
