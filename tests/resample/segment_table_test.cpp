/*
 * Checks the approximation of a 256-entry table by 32 segments of 8 inputs, each with a base and a
 * slope. makeSegmentTable derives the segments, bcvLUT8ApproxPerRow applies them to a row, and
 * mapByFormula gives the expected bytes.
 */
#include "mfnr/resample/segment_table.h"

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

#include "tests/support/images.h"

namespace mfnr::test {
namespace {

cv::Mat mapByFormula(const cv::Mat& row, const SegmentTable& table) {
  cv::Mat_<uint8_t> mapped = row.clone();
  for (uint8_t& v : mapped) {
    // The slope counts in eighths: base 5 and slope 5 map offset 7 to (40 + 35 + 4) >> 3 = 9.
    // Steep slopes leave the byte range at either end, hence the clamp.
    v = std::clamp((8 * table.base[v >> 3] + table.slope[v >> 3] * (v & 7) + 4) >> 3, 0, 255);
  }
  return mapped;
}

TEST(SegmentTable, SlopesAreRoundedAndClipped) {
  const struct {
    // The slope is 8 * (last - first) / 7, rounded and clipped to a signed byte: 5 to 9 gives
    // 4.57, so 5, and 0 to 112 gives 128, so 127.
    int first, last, slope;
  } cases[] = {{0, 7, 8},     {9, 2, -8},    {5, 8, 3},      {5, 9, 5},      {9, 5, -5},
               {0, 110, 126}, {0, 112, 127}, {111, 0, -127}, {255, 0, -128}, {77, 77, 0}};
  for (const auto& [first, last, slope] : cases) {
    std::array<uint8_t, 256> table{};
    table[248] = first;
    table[255] = last;
    const SegmentTable segments = makeSegmentTable(table);
    EXPECT_EQ(segments.base[31], first);
    EXPECT_EQ(segments.slope[31], slope) << first << " to " << last;
  }
}

TEST(SegmentTable, EveryInputFollowsTheFormulaForAllSlopes) {
  cv::Mat_<uint8_t> inputs(1, 256);
  std::iota(inputs.begin(), inputs.end(), 0);
  cv::Mat mapped(inputs.size(), CV_8UC1);
  // The step of 31 is smaller than the 32 segments, so combination + k skips no value and each
  // slope meets many bases.
  for (int combination = 0; combination < 256 * 256; combination += 31) {
    SegmentTable table;
    for (int k = 0; k < 32; ++k) {
      table.base[k] = static_cast<uint8_t>((combination + k) / 256 + 8 * k);
      table.slope[k] = static_cast<int8_t>(combination + k);
    }
    bcvLUT8ApproxPerRow(inputs.data, 256, table, mapped.data);
    ASSERT_TRUE(sameImage(mapped, mapByFormula(inputs, table))) << combination;
  }
}

TEST(SegmentTable, MapsRowsOfAnyLengthInPlace) {
  std::array<uint8_t, 256> values;
  std::copy_n(randomPlane({256, 1}, CV_8UC1).data, 256, values.begin());
  const SegmentTable table = makeSegmentTable(values);
  for (const int n : kRowLengths) {
    const cv::Mat row = randomPlane({n, 1}, CV_8UC1, 0, n);
    // Computed beforehand, because the call below overwrites row.
    const cv::Mat expected = mapByFormula(row, table);
    bcvLUT8ApproxPerRow(row.data, n, table, row.data);
    EXPECT_TRUE(sameImage(row, expected)) << n;
  }
}

}  // namespace
}  // namespace mfnr::test
