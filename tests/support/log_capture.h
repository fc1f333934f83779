#pragma once

#include <string>

#include <gtest/gtest.h>

namespace mfnr::test {

// All that the library logs while `action` runs.
template <typename Action>
std::string logOf(const Action& action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

}  // namespace mfnr::test
