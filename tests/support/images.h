#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "tests/support/synthetic_burst.h"

namespace mfnr::test {

// Row lengths below, at and above every vector size.
inline constexpr std::array kRowLengths = {1,  2,  3,  4,  5,  7,  8,  9,   15, 16,
                                           17, 31, 32, 33, 63, 64, 65, 100, 129};

// An image of random bytes with `padding` unused elements between its rows and none after the last,
// so that the address sanitizer sees any access before or behind it.
cv::Mat randomPlane(cv::Size size, int type, int padding = 0, uint64_t seed = 1);

// A copy of `image`, laid out likewise.
cv::Mat paddedCopy(const cv::Mat& image, int padding);
Nv21 paddedCopy(const Nv21& frame, int padding);

// Equal size, type and bytes; a failure names the first pixel that differs.
testing::AssertionResult sameImage(const cv::Mat& actual, const cv::Mat& expected);
testing::AssertionResult sameImage(const Nv21& actual, const Nv21& expected);

// Every byte of `image` outside `region`, those between its rows too.
std::vector<uint8_t> bytesOutside(const cv::Mat& image, cv::Rect region);
std::vector<uint8_t> bytesOutside(const Nv21& frame, cv::Rect region);

}  // namespace mfnr::test
