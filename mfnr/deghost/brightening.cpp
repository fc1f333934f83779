#include "mfnr/deghost/brightening.h"

#include <algorithm>

#include "mfnr/platform/saturate.h"

namespace mfnr {
namespace {

// Steep in the shadows, so that motion there makes as large a difference as elsewhere.
// clang-format off
constexpr std::array<uint8_t, 256> kToneCurve = {
      0,   3,   5,   8,  10,  13,  15,  18,  20,  23,  25,  27,  30,  32,  34,  37,
     39,  41,  43,  45,  47,  49,  50,  52,  54,  55,  57,  58,  59,  61,  62,  63,
     64,  65,  66,  67,  68,  69,  70,  70,  71,  72,  73,  74,  75,  75,  76,  77,
     78,  79,  79,  80,  81,  82,  82,  83,  84,  84,  85,  86,  86,  87,  88,  88,
     89,  90,  90,  91,  91,  92,  93,  93,  94,  94,  95,  96,  96,  97,  97,  98,
     99,  99, 100, 100, 101, 101, 102, 103, 103, 104, 104, 105, 106, 106, 107, 107,
    108, 108, 109, 110, 110, 111, 112, 112, 113, 114, 114, 115, 116, 116, 117, 118,
    118, 119, 120, 120, 121, 122, 123, 124, 124, 125, 126, 127, 128, 128, 129, 130,
    131, 132, 133, 134, 135, 135, 136, 137, 138, 139, 140, 141, 142, 143, 143, 144,
    145, 146, 147, 148, 149, 150, 151, 152, 153, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 170, 171, 172, 173, 174,
    175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190,
    191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206,
    207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222,
    223, 224, 225, 226, 227, 228, 229, 230, 231, 233, 234, 235, 236, 237, 238, 239,
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};
// clang-format on

}  // namespace

std::array<uint8_t, 256> generateLutBrightening(bool useCurve, float offset) {
  const int shift = roundToEvenSaturated<int16_t>(offset);
  std::array<uint8_t, 256> table;
  for (int v = 0; v < 256; ++v) {
    const uint8_t shifted = std::clamp(v + shift, 0, 255);
    table[v] = useCurve ? kToneCurve[shifted] : shifted;
  }
  return table;
}

RowOpLUT::RowOpLUT(const cv::Mat& src, const std::array<uint8_t, 256>& table, cv::Mat& dst)
    : RowOperationBase({.rows = src.rows}),
      _src(src),
      _segments(makeSegmentTable(table)),
      _dst(dst) {}

void RowOpLUT::perform(unsigned row) {
  bcvLUT8ApproxPerRow(_src.ptr(row), _src.cols, _segments, _dst.ptr(row));
}

}  // namespace mfnr
