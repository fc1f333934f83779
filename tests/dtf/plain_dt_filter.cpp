/*
 * Computes the expected planes of the filter tests in plain integer arithmetic. plainDtFilter
 * derives the weights between neighbouring pixels for the whole plane, then cuts each channel into
 * overlapping tiles, filters every tile on its own and joins the parts they keep. The cuts are
 * part of the result, since a tile sees nothing beyond its edges: they must agree with those of
 * the filter under test.
 */
#include "tests/dtf/plain_dt_filter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mfnr::test {
namespace {

constexpr int kBase[32] = {255, 251, 245, 240, 235, 230, 225, 220, 215, 211, 206,
                           202, 197, 193, 189, 185, 181, 177, 173, 170, 166, 162,
                           159, 156, 152, 149, 146, 143, 140, 137, 134, 131};
constexpr int kSlope[32] = {-5, -6, -5, -6, -6, -6, -5, -5, -5, -5, -5, -5, -3, -3, -5, -3,
                            -3, -3, -3, -5, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3};

// A tile covers [start, start + length) of a side and gives back [keptBegin, keptEnd).
struct Cut {
  int start, length, keptBegin, keptEnd;
};

// All four tiles have the same length, and the last one ends at the side's end. Width 58 with
// overlap 7 gives q = 14 and length 58 - 42 + 14 = 30, with starts 0, 7, 21 and 28; the last tile
// keeps 42 to 58.
std::vector<Cut> lumaColumns(int width, int overlap) {
  const int q = width / 4;
  const int length = width - 3 * q + 2 * overlap;
  return {{0, length, 0, q},
          {q - overlap, length, q, 2 * q},
          {2 * q - overlap, length, 2 * q, 3 * q},
          {3 * q - 2 * overlap, length, 3 * q, width}};
}

// In the order of writing: the later one keeps the middle of an odd side.
std::vector<Cut> twoHalves(int side, int overlap) {
  // Both kept parts include the middle of an odd side. Of 29 samples the first tile keeps 0 to 14
  // and the second 14 to 28; the first is written last, so its sample 14 stays.
  const int length = (side + 1) / 2 + overlap;
  const Cut first{0, length, 0, (side + 1) / 2};
  const Cut second{side - length, length, side / 2, side};
  return side == 13 ? std::vector{first, second} : std::vector{second, first};
}

// Gives the exponent of the first iteration's weight, in 1/256 of a halving. The factor `k` is
// that iteration's share of sigma; later iterations halve sigma, which filterTile does by squaring
// the weights. An infinite sigma gives 0, and the limit applies before the cast so that a tiny
// sigma cannot overflow it.
int exponentFor(double sigma, int numIter, double limit) {
  const double k =
      std::pow(2, numIter - 1) * 1.7320507764816284 / std::sqrt(std::pow(4, numIter) - 1);
  const double l = std::abs(-1.4142135f / static_cast<float>(k)) / 0.6931471805599453;
  return static_cast<int>(std::min(std::nearbyint(l / sigma * 256), limit));
}

void iterate(cv::Mat1i& tile, const cv::Mat1i& weightX, const cv::Mat1i& weightY) {
  // Moves a value towards a neighbour that this pass has already updated, so a sample's influence
  // runs along the whole line. A weight of 128 moves it halfway. weightX(y, x) belongs to the pair
  // x and x + 1, hence the index x - 1 on the way forward.
  const auto step = [](int& value, int neighbour, int weight) {
    value += (weight * (neighbour - value) + 128) >> 8;
  };
  for (int y = 0; y < tile.rows; ++y) {
    for (int x = 1; x < tile.cols; ++x) step(tile(y, x), tile(y, x - 1), weightX(y, x - 1));
    for (int x = tile.cols - 2; x >= 0; --x) step(tile(y, x), tile(y, x + 1), weightX(y, x));
  }
  for (int x = 0; x < tile.cols; ++x) {
    for (int y = 1; y < tile.rows; ++y) step(tile(y, x), tile(y - 1, x), weightY(y - 1, x));
    for (int y = tile.rows - 2; y >= 0; --y) step(tile(y, x), tile(y + 1, x), weightY(y, x));
  }
}

// The weights from each pixel of a plane, `scale` times smaller than the guide, to a neighbour.
cv::Mat1i weightsTowards(cv::Point neighbour, const cv::Mat1b& guide, const cv::Mat1b& mask,
                         int scale, int spatial, int range) {
  // The last column or row has no neighbour and stays 0. Chroma sample (5, 3) compares guide
  // pixels (10, 6) and (12, 6) and reads the mask at (2, 1).
  cv::Mat1i weights(guide.size() / scale, 0);
  for (int y = 0; y < weights.rows - neighbour.y; ++y) {
    for (int x = 0; x < weights.cols - neighbour.x; ++x) {
      const cv::Point at = cv::Point(x, y) * scale;
      const int gradient = std::abs(guide(at + neighbour * scale) - guide(at));
      weights(y, x) =
          plainWeight(spatial + range * gradient, mask.empty() ? -1 : mask(at.y / 4, at.x / 4));
    }
  }
  return weights;
}

// Works in place on all three arguments, since passing a matrix by value copies its header alone;
// the caller must hand over clones, or the squared weights would reach the next tile. Samples
// carry 7 fraction bits while they are filtered. Squaring turns weight 128 into (16384 + 128) >> 8
// = 64.
cv::Mat1i filterTile(cv::Mat1i tile, cv::Mat1i weightX, cv::Mat1i weightY, int numIter) {
  for (int& value : tile) value *= 128;
  for (int i = 0; i < numIter; ++i) {
    iterate(tile, weightX, weightY);
    for (int& w : weightX) w = (w * w + 128) >> 8;
    for (int& w : weightY) w = (w * w + 128) >> 8;
  }
  for (int& value : tile) value = (value + 64) >> 7;
  return tile;
}

}  // namespace

// The low byte picks a line segment and the rest counts halvings. Exponent 522 has low byte 10, so
// (8 * 251 - 6 * 2 + 4) >> 3 = 250, and two halvings with rounding give 63. The mask scales the
// exponent, not the weight: mask 0 gives exponent 0 and the largest weight, 255.
int plainWeight(int exponent, int mask) {
  int x = std::min(exponent, 65535);
  if (mask >= 0) x = (mask * std::min(x, 32767) + 128) >> 8;
  const int low = x & 255;
  const int weight = (8 * kBase[low >> 3] + kSlope[low >> 3] * (low & 7) + 4) >> 3;
  const int shift = std::min(x >> 8, 10);
  return (weight + (1 << shift) / 2) >> shift;
}

cv::Mat plainDtFilter(const cv::Mat& guide, const cv::Mat& src, const cv::Mat& mask,
                      BcvDTFilter::Sigmas sigmas, int numIter) {
  const bool isLuma = src.channels() == 1;
  const int overlap = isLuma && src.rows % 4 != 0 ? 7 : 6;
  const int spatial = exponentFor(sigmas.spatial, numIter, 65535);
  const int range = exponentFor(sigmas.range, numIter, 255);
  const cv::Mat1i weightX = weightsTowards({1, 0}, guide, mask, isLuma ? 1 : 2, spatial, range);
  const cv::Mat1i weightY = weightsTowards({0, 1}, guide, mask, isLuma ? 1 : 2, spatial, range);

  std::vector<cv::Mat> channels;
  cv::split(src, channels);
  for (cv::Mat& channel : channels) {
    // The conversion to int makes a copy, so later tiles read unfiltered samples although
    // `channel` is already being overwritten.
    const cv::Mat1i source = channel;
    for (const Cut& row : twoHalves(src.rows, overlap)) {
      for (const Cut& column : isLuma ? lumaColumns(src.cols, overlap) : twoHalves(src.cols, 6)) {
        const cv::Rect area(column.start, row.start, column.length, row.length);
        const cv::Rect kept(cv::Point(column.keptBegin, row.keptBegin),
                            cv::Point(column.keptEnd, row.keptEnd));
        const cv::Mat1i tile =
            filterTile(source(area).clone(), weightX(area).clone(), weightY(area).clone(), numIter);
        tile(kept - area.tl()).convertTo(channel(kept), CV_8U);
      }
    }
  }
  cv::Mat dst;
  cv::merge(channels, dst);
  return dst;
}

}  // namespace mfnr::test
