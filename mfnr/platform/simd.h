#pragma once

#include <cstddef>

#include <hwy/highway.h>

namespace mfnr {

// The vector target that the build selects: NEON on arm64, AVX2 on x86-64.
namespace hn = hwy::HWY_NAMESPACE;

// Calls body(d, x) across a row of n elements: with a whole vector of T while one fits, then with
// a single lane. The arithmetic is so written once, and nothing past the row is touched.
template <typename T, typename Body>
HWY_INLINE void forEachVector(size_t n, const Body& body) {
  const hn::ScalableTag<T> whole;
  const size_t lanes = hn::Lanes(whole);
  size_t x = 0;
  for (; x + lanes <= n; x += lanes) body(whole, x);
  for (; x < n; ++x) body(hn::CappedTag<T, 1>(), x);
}

// Loads as many narrow elements as `d` has lanes, and widens them to its type.
template <typename D, typename Narrow>
HWY_INLINE hn::Vec<D> loadWidened(D d, const Narrow* from) {
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<Narrow, D>(), from));
}

// |a - b| of unsigned lanes.
template <typename V>
HWY_INLINE V absoluteDifference(V a, V b) {
  return hn::Max(a, b) - hn::Min(a, b);
}

// Stores signed lanes as narrower elements, saturating.
template <typename D, typename Narrow>
HWY_INLINE void storeNarrowed(hn::Vec<D> v, D, Narrow* to) {
  const hn::Rebind<Narrow, D> narrow;
  hn::StoreU(hn::DemoteTo(narrow, v), narrow, to);
}

}  // namespace mfnr
