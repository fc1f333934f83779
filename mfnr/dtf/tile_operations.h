#pragma once

#include <opencv2/core/mat.hpp>

#include "mfnr/dtf/tile_layout.h"
#include "mfnr/pipeline/row_operation.h"

// The two ends of the denoiser's chain: the operations that carry a plane, its guide and its mask
// into tile images, and the result back. Each job is one tile row. kChannels is 1 for luma and 2
// for chroma, and a tile is more than 16 bytes wide.
namespace mfnr {

// The samples of a plane, into a CV_16SC8 image of the tile size.
template <int kChannels>
class RowOpInterleaveInto8Ch final : public RowOperationBase {
 public:
  RowOpInterleaveInto8Ch(const TileLayout<kChannels>& layout, const cv::Mat& src, cv::Mat& dst);
  void perform(unsigned row) override;

 private:
  const TileLayout<kChannels> _layout;
  const cv::Mat _src;
  cv::Mat _dst;
};

// The quarter-size mask, enlarged by repetition, into a CV_8UC8 ring of the tile width: tile row r
// goes to row r modulo the ring's height.
template <int kChannels>
class RowOpInterleaveQtrMask final : public RowOperationBase {
 public:
  RowOpInterleaveQtrMask(const TileLayout<kChannels>& layout, const cv::Mat& mask, cv::Mat& ring);
  void perform(unsigned row) override;

 private:
  const TileLayout<kChannels> _layout;
  const cv::Mat _src;
  cv::Mat _dst;
};

enum class Axis { kX, kY };

// How much the guide differs between each pixel and the next along an axis, into a CV_8UC8 image
// one shorter than the tile along that axis. The guide has the luma's size: both channels of a
// chroma pixel get the difference between the top left corners of the two pixels.
template <int kChannels>
class RowOpGradientAndInterleave final : public RowOperationBase {
 public:
  RowOpGradientAndInterleave(const TileLayout<kChannels>& layout, const cv::Mat& guide, Axis axis,
                             cv::Mat& dst);
  void perform(unsigned row) override;

 private:
  const TileLayout<kChannels> _layout;
  const cv::Mat _guide;
  const size_t _neighbourOffset;  // in bytes of the guide
  cv::Mat _dst;
};

// The kept part of each tile of a CV_16SC8 image, rounded, into the plane.
template <int kChannels>
class RowOpDeinterleave8Ch final : public RowOperationBase {
 public:
  RowOpDeinterleave8Ch(const TileLayout<kChannels>& layout, const cv::Mat& src, cv::Mat& dst);
  void perform(unsigned row) override;

 private:
  const TileLayout<kChannels> _layout;
  const cv::Mat _src;
  cv::Mat _dst;
};

}  // namespace mfnr
