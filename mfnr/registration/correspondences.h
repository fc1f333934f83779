#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace mfnr {

// One point of the scene, where the anchor and where the frame shows it.
struct PointPair {
  cv::Point2f anchor;
  cv::Point2f frame;
};

// Pairs as two parallel lists.
struct PointPairs {
  size_t size() const { return anchor.size(); }

  void add(const PointPair& pair) {
    anchor.push_back(pair.anchor);
    frame.push_back(pair.frame);
  }

  std::vector<cv::Point2f> anchor;
  std::vector<cv::Point2f> frame;
};

using IndexList = std::vector<uint32_t>;

// 0, 1, ..., count - 1.
inline IndexList allIndices(size_t count) {
  IndexList indices(count);
  std::iota(indices.begin(), indices.end(), 0);
  return indices;
}

// Moves `count` entries, drawn at random, to the front of the list and returns them.
inline std::span<const uint32_t> drawSample(IndexList& list, int count, cv::RNG& rng) {
  for (int k = 0; k < count; ++k) {
    std::swap(list[k], list[rng.uniform(k, static_cast<int>(list.size()))]);
  }
  return std::span(list).first(count);
}

// The pairs that a homography kernel works on. It borrows the points and the indices.
struct bcvCorrespondences {
  bcvCorrespondences(const PointPairs& pairs, std::span<const uint32_t> listed)
      : pts1(pairs.anchor.data()),
        pts2(pairs.frame.data()),
        numPts(pairs.size()),
        indices(listed) {}

  const cv::Point2f* pts1;  // anchor points
  const cv::Point2f* pts2;  // frame points
  size_t numPts;            // in each of the two
  std::span<const uint32_t> indices;
};

}  // namespace mfnr
