#pragma once

#include <cstddef>

// Sizes that only speed depends on.
namespace mfnr {

inline constexpr size_t kCacheLineBytes = 64;
inline constexpr size_t kPageBytes = size_t{4} << 10;
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

}  // namespace mfnr
