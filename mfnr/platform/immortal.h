#pragma once

#include <cstddef>
#include <new>

namespace mfnr {

// The library's one T, built on first use. It is never destroyed, because exit() runs destructors
// while other threads may be in a capture. It lies in the library's own memory, and goes with that.
template <typename T>
T& immortal() {
  alignas(T) static std::byte storage[sizeof(T)];
  static T* const instance = new (storage) T;
  return *instance;
}

}  // namespace mfnr
