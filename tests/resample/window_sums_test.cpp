/*
 * Checks the stages of a box filter built on running sums: the horizontal window sums taken from
 * addPrefixSums, the vertical window over rows of sums, and the scaling of a sum to a byte.
 * Expected values come from adding up the mirrored window directly, or from small tables.
 */
#include "mfnr/resample/window_sums.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

template <size_t K>
void expectMirroredWindowSums(int n, int radius) {
  const cv::Mat row = randomPlane({n, 1}, CV_8UC(K));
  // The running sums start as those of a row of large values, so they wrap.
  constexpr uint32_t kEarlierRows = 0x7000'0001;
  std::vector<uint32_t> prefix(K * n), sums(K * n), expected(K * n);
  for (size_t i = 0; i < K * n; ++i) {
    const int x = i / K;
    // Stands for earlier rows in which each pixel is kEarlierRows, so x + 1 of them have been
    // added up. Three already exceed 32 bits, but expected wraps modulo 2^32 in the same way.
    prefix[i] = kEarlierRows * (x + 1);
    for (int j = x - radius; j <= x + radius; ++j) {
      const int column = cv::borderInterpolate(j, n, cv::BORDER_REFLECT_101);
      expected[i] += kEarlierRows + row.data[K * column + i % K];
    }
  }
  addPrefixSums<K>(row.data, n, prefix.data());
  bcvBoxFilterMxNCombXPerRow<K>(prefix.data(), n, radius, sums.data());
  EXPECT_EQ(sums, expected) << K << " channels, " << n << " pixels, radius " << radius;
}

TEST(WindowSums, MirrorBothEndsOfEachChannel) {
  for (const int n : kRowLengths) {
    // The largest radius belongs to the widest odd window that fits in the row: 3, or 7 pixels,
    // for n = 8.
    for (const int radius : {0, std::min(2, (n - 1) / 2), (n - 1) / 2}) {
      expectMirroredWindowSums<1>(n, radius);
      expectMirroredWindowSums<2>(n, radius);
      expectMirroredWindowSums<3>(n, radius);
    }
  }
}

TEST(WindowSums, VerticalWindowsMirrorBothEnds) {
  // Running sums of rows that hold 10, 20, 30, 40 and 50. At row 0 the window mirrors row 1 above
  // the edge: 20 + 10 + 20 = 50.
  const std::array<uint32_t, 5> sumRows = {10, 30, 60, 100, 150};
  const std::array<uint8_t, 5> expected = {50, 60, 90, 120, 130};
  for (int y = 0; y < 5; ++y) {
    uint8_t sum;
    boxMeanRow(verticalWindow(y, 5, 1, [&](int i) { return &sumRows.at(i); }), 1, makeBoxScale(1),
               &sum);
    EXPECT_EQ(sum, expected[y]) << y;
  }
}

TEST(WindowSums, MeansFollowTheFixedPointRuleUpToTheWhiteOfAnEvenWindow) {
  const struct {
    uint32_t side, shift, multiplier;
  } cases[] = {{1, 0, 32768}, {2, 0, 8192}, {5, 0, 1311}, {11, 0, 271},
               {13, 1, 388},  {16, 2, 512}, {22, 2, 271}, {101, 7, 411}};
  for (const auto& [side, shift, multiplier] : cases) {
    // An even side is widened to the next odd one while the scale still divides by side * side.
    // White then overshoots, for side 2 to about 573, and must stop at 255.
    const uint32_t white = 255 * (side | 1) * (side | 1);
    std::vector<uint32_t> sums;
    std::vector<uint8_t> expected;
    // Starting at the remainder makes the last step land exactly on white.
    for (uint32_t sum = white % (1 + side / 16); sum <= white; sum += 1 + side / 16) {
      sums.push_back(sum);
      expected.push_back(std::min(255u, ((sum >> shift) * multiplier + 16384) >> 15));
    }
    std::vector<uint8_t> means(sums.size());
    boxMeanRow({.last = sums.data()}, sums.size(), makeBoxScale(side * side), means.data());
    EXPECT_EQ(means, expected) << side;
    EXPECT_EQ(means.back(), 255) << side;
  }
}

}  // namespace
}  // namespace mfnr::test
