#pragma once

#include "mfnr/engine/handle.h"

namespace mfnr {

// A client's handle is the address of its record.
static_assert(sizeof(unsigned long) == sizeof(MfnrHandle*));

inline unsigned long handleOf(MfnrHandle* record) {
  return reinterpret_cast<unsigned long>(record);
}

inline MfnrHandle* recordOf(unsigned long handle) { return reinterpret_cast<MfnrHandle*>(handle); }

// The record, or null if the handle is 0 or not marked valid.
inline MfnrHandle* validRecordOf(unsigned long handle) {
  MfnrHandle* record = recordOf(handle);
  return record && record->valid ? record : nullptr;
}

}  // namespace mfnr
