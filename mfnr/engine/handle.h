#pragma once

#include <atomic>

#include "mfnr/deghost/deghosting_states.h"
#include "mfnr/platform/log.h"
#include "mfnr/registration/register_states.h"

namespace mfnr {

// The tunables of the spatial denoising that ends a fusion.
struct MfnrDtfStates {
  float motionAveragingFactor;  // how much harder to smooth where few frames could be averaged
  float lumaDenoiseStrength;
  float chromaDenoiseStrength;
};

// A flag that any thread may read or write. It orders no other memory.
class RelaxedFlag {
 public:
  bool isSet() const { return _value.load(std::memory_order_relaxed); }
  void set(bool value) { _value.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<bool> _value = false;
};

// The record behind a client's handle. Only the flags change while a capture runs.
struct MfnrHandle {
  bool valid = true;
  MfnrRegisterStates registerStates{};
  MfnrDeghostingStates deghostingStates{};
  MfnrDtfStates dtfStates{};
  RelaxedFlag abortFlag;
  RelaxedFlag runningFlag;
};

// A point at which `function` stops if the client has aborted the capture: true, and logged, if so.
bool abortRequested(const MfnrHandle& handle, LogTag tag, const char* function);

}  // namespace mfnr
