#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "mfnr/pipeline/row_operation.h"
#include "mfnr/platform/memory_geometry.h"

namespace mfnr {

// Entry v is the share of an image's pixels at or below v, scaled to 255.
using EqualizationTable = std::array<uint8_t, 256>;

// The histogram of an image, counted by the jobs of a row operation with the usual window.
class RowHistogram {
 public:
  void count(unsigned row, std::span<const uint8_t> pixels);

  // Once all rows are counted.
  EqualizationTable equalizationTable() const;

 private:
  // Rows in flight differ modulo the window, so each job has a partial histogram to itself.
  alignas(
      kCacheLineBytes) std::array<std::array<int32_t, 256>, RowOperationBase::kWindow> _partial{};
};

}  // namespace mfnr
