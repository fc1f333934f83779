#pragma once

#include <opencv2/core/mat.hpp>

#include "mfnr/dtf/edge_weights.h"
#include "mfnr/dtf/tile_layout.h"
#include "mfnr/resample/segment_table.h"

namespace mfnr {

// The spatial denoiser: the recursive form of the domain-transform filter (Gastal and Oliveira,
// 2011) in fixed point. It smooths a picture along the flat areas of a guide and stops at the
// guide's edges.
//
// The object keeps its work memory, about 4 bytes per luma pixel, and serves one call at a time.
class BcvDTFilter {
 public:
  // Values below 1, and NaN, count as 1.
  struct Sigmas {
    double spatial;  // in pixels of the plane
    double range;    // in levels of the guide
  };

  BcvDTFilter() = default;
  BcvDTFilter(const BcvDTFilter&) = delete;
  BcvDTFilter& operator=(const BcvDTFilter&) = delete;

  // Whether filter() takes a luma plane of this size together with its chroma: both sides even, at
  // least 24 rows, and at least 48 columns (56 if the height is no multiple of 4).
  static bool canFilter(cv::Size lumaSize);

  // Filters luma, then chroma, with at least one iteration, on the pool of 4 or on this thread.
  //
  // `guide` is CV_8UC1 of the luma's size. `srcVU` is CV_8UC2 of half that size, or empty, which
  // leaves `dstVU` alone. `mask` is CV_8UC1 of a quarter of it, rounded up, or empty; where it is
  // low, the filter smooths harder. Anything else, or a plane too small for its tiles, throws
  // cv::Exception before anything is written.
  //
  // A destination is created unless it has its source's size and type, and may be that source. A
  // guide that shares memory with `dstY` steers the chroma with the filtered luma.
  void filter(const cv::Mat& guide, const cv::Mat& srcY, const cv::Mat& srcVU, cv::Mat& dstY,
              cv::Mat& dstVU, Sigmas luma, Sigmas chroma, const cv::Mat& mask, int numIter,
              bool parallel);

 private:
  // What the passes of one call have in common.
  struct Settings {
    cv::Mat guide;
    cv::Mat mask;
    int numIter;
    bool parallel;
  };

  template <int kChannels>
  void _filterPlane(const TileLayout<kChannels>& layout, const cv::Mat& src, cv::Mat& dst,
                    Sigmas sigmas, const Settings& settings);
  void _fitWorkImages(cv::Size tile, const Settings& settings);

  const SegmentTable _weightTable = makeWeightTable();

  // The tile images are views of one allocation, which only grows.
  cv::Mat _workMemory;
  cv::Mat _interleavedSrc;  // the samples, filtered in place
  cv::Mat _alphaX;          // the gradients, then the weights, between columns
  cv::Mat _alphaY;          // and between rows
  cv::Mat _maskRing;        // empty without a mask
};

}  // namespace mfnr
