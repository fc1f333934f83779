/*
 * Estimates the homography from anchor to frame by detecting ORB features in both, pairing each
 * anchor feature with its nearest frame descriptor, keeping the closest matches and fitting them
 * robustly. The anchor's features are kept in `refStats`, so aligning several frames to one anchor
 * detects them once. The result is an inlier count, and zero means that `homography` was left as
 * it came in.
 */
#include "mfnr/registration/orb_alignment.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <opencv2/features2d.hpp>

#include "mfnr/platform/log.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/registration/find_homography.h"

namespace mfnr {
namespace {

constexpr int kEdgeThreshold = 31;
// bestOrbMatches() keeps half of a small set, so the anchor needs at least 42 features to get this
// far.
constexpr size_t kMinMatches = 21;
constexpr double kInlierThreshold = 1.0;

void findFeatures(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints,
                  cv::Mat& descriptors) {
  // No feature lies this close to the edge, and the detector throws on the very thinnest images.
  if (std::min(image.rows, image.cols) <= 2 * kEdgeThreshold) return;
  const auto orb = cv::ORB::create(/*nfeatures=*/500, /*scaleFactor=*/1.2f, /*nlevels=*/8,
                                   kEdgeThreshold, /*firstLevel=*/0, /*WTA_K=*/2,
                                   cv::ORB::HARRIS_SCORE, /*patchSize=*/31, /*fastThreshold=*/20);
  orb->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
}

int hammingDistance(const uint8_t* a, const uint8_t* b) {
  int distance = 0;
  // The descriptor's 32 bytes are compared as four words. memcpy() avoids any demand on their
  // alignment.
  for (int i = 0; i < cv::ORB::kBytes; i += sizeof(uint64_t)) {
    uint64_t wordA, wordB;
    std::memcpy(&wordA, a + i, sizeof wordA);
    std::memcpy(&wordB, b + i, sizeof wordB);
    distance += std::popcount(wordA ^ wordB);
  }
  return distance;
}

// The first among equals. OpenCV's matcher gives the same, but wakes threads of its own to do so.
cv::DMatch nearestMatch(const cv::Mat& anchorDescriptors, int query,
                        const cv::Mat& frameDescriptors) {
  int nearest = 0;
  int least = std::numeric_limits<int>::max();
  for (int i = 0; i < frameDescriptors.rows; ++i) {
    const int distance = hammingDistance(anchorDescriptors.ptr(query), frameDescriptors.ptr(i));
    // The strict comparison keeps the lowest row among equals.
    if (distance < least) {
      nearest = i;
      least = distance;
    }
  }
  return {query, nearest, static_cast<float>(least)};
}

}  // namespace

// The frame must have at least one descriptor, or the matches would refer to a row 0 that does not
// exist. Nothing stops several anchor features from sharing one frame feature.
std::vector<cv::DMatch> bestOrbMatches(const cv::Mat& anchorDescriptors,
                                       const cv::Mat& frameDescriptors) {
  const int count = anchorDescriptors.rows;
  std::vector<cv::DMatch> matches(count);
  for (int i = 0; i < count; ++i) matches[i] = nearestMatch(anchorDescriptors, i, frameDescriptors);
  // The index breaks ties in distance, since this sort is not stable and the cut below could
  // otherwise keep different matches.
  std::ranges::sort(matches, {}, [](cv::DMatch m) { return std::pair(m.distance, m.queryIdx); });
  // Only ever shrinks the list: 99 matches leave 49, 100 leave 75 and 500 leave 275.
  matches.resize(count / 2 + (count < 100 ? 0 : 25));
  return matches;
}

int alignImages(const cv::Mat& anchor, const cv::Mat& frame, cv::Matx33d& homography,
                _RefFrameCommonStatsToRegister& refStats) {
  const Stopwatch stopwatch;
  // The cache is used without a look at `anchor`, so a new anchor needs fresh stats. The flag is
  // set even if no feature was found, which spares later frames a useless retry.
  if (!refStats.cached) {
    findFeatures(anchor, refStats.keypoints, refStats.descriptors);
    refStats.cached = true;
  }
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  findFeatures(frame, keypoints, descriptors);
  const double orbMs = stopwatch.total();
  if (refStats.descriptors.empty() || descriptors.empty()) return 0;

  PointPairs pairs;
  for (const cv::DMatch& match : bestOrbMatches(refStats.descriptors, descriptors)) {
    pairs.add({refStats.keypoints[match.queryIdx].pt, keypoints[match.trainIdx].pt});
  }

  int inliers = 0;
  if (pairs.size() >= kMinMatches) {
    if (const auto fit = findHomography(pairs, FitMode::kLocallyOptimizedMsac, kInlierThreshold)) {
      // Written only after a successful fit, so that on failure the caller keeps its own estimate.
      homography = fit->homography;
      inliers = cv::countNonZero(fit->inlierMask);
    }
  }
  logLine(LogTag::kStage, "\n\t\t%s: orb: %.2f ms\n", __func__, orbMs);
  return inliers;
}

}  // namespace mfnr
