/*
 * Counts grey levels into one partial histogram per window slot, then sums the slots and turns the
 * running total into a lookup table.
 */
#include "mfnr/registration/equalization.h"

#include <numeric>

namespace mfnr {

void RowHistogram::count(unsigned row, std::span<const uint8_t> pixels) {
  auto& counts = _partial[row % _partial.size()];
  for (const uint8_t pixel : pixels) ++counts[pixel];
}

EqualizationTable RowHistogram::equalizationTable() const {
  std::array<int32_t, 256> counts{};
  for (const auto& partial : _partial) {
    for (size_t v = 0; v < counts.size(); ++v) counts[v] += partial[v];
  }
  const auto total = static_cast<float>(std::reduce(counts.begin(), counts.end()));

  EqualizationTable table;
  float cumulative = 0.0f;
  for (size_t v = 0; v < table.size(); ++v) {
    // At least one pixel must have been counted, as total is the divisor. With 10 of 100 pixels at
    // or below v, cumulative is 25.5: entry 0 would store 25, a later entry 26.
    cumulative += static_cast<float>(counts[v]) * 255.0f / total;
    // Black alone is rounded down.
    table[v] = static_cast<uint8_t>(v == 0 ? cumulative : cumulative + 0.5);
  }
  return table;
}

}  // namespace mfnr
