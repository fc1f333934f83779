#include "mfnr/registration/pyramid.h"

#include <algorithm>

#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/work_image.h"
#include "mfnr/resample/scale_down.h"

namespace mfnr {
namespace {

// Counts the rows of a level's anchor image, and makes its table from them.
class RowOpGenHistLUT : public RowOperationBase {
 public:
  explicit RowOpGenHistLUT(PyramidLevel& level, unsigned margin = 0)
      : RowOperationBase({.rows = level.anchor.rows, .margin = margin}), _level(level) {}

  void perform(unsigned row) override {
    _hist.count(row, {_level.anchor.ptr(row), static_cast<size_t>(_level.anchor.cols)});
  }

  void postprocess() override { _level.lut = _hist.equalizationTable(); }

 protected:
  PyramidLevel& _level;

 private:
  RowHistogram _hist;
};

// Makes each row of the level's two images first, from those of a larger level.
template <int kFactor>
class RowOpResizeAndGenHistLUT final : public RowOpGenHistLUT {
 public:
  RowOpResizeAndGenHistLUT(const PyramidLevel& source, PyramidLevel& level)
      : RowOpGenHistLUT(level, /*margin=*/1), _source(source) {}

  void perform(unsigned row) override {
    _shrinkRow(_source.anchor, _level.anchor, row);
    _shrinkRow(_source.frame, _level.frame, row);
    RowOpGenHistLUT::perform(row);
  }

 private:
  static void _shrinkRow(const cv::Mat& src, cv::Mat& dst, int row) {
    const auto from = [&](int k) { return src.ptr(kFactor * row + k); };
    if constexpr (kFactor == 2) {
      bcvScaleDownBy2PerRow(from(0), from(1), src.cols, dst.ptr(row), dst.cols);
    } else {
      bcvScaleDownBy4PerRow(from(0), from(1), from(2), from(3), src.cols, dst.ptr(row), dst.cols);
    }
  }

  const PyramidLevel& _source;
};

using RowOpResizeby2AndGenHistLUT = RowOpResizeAndGenHistLUT<2>;
using RowOpResizeby4AndGenHistLUT = RowOpResizeAndGenHistLUT<4>;

int chooseDownscaleFactor(cv::Size size) {
  const int shorterSide = std::min(size.width, size.height);
  return shorterSide >= 1200 ? 4 : shorterSide > 300 ? 2 : 1;
}

// Cuts the images of the levels from `first` on out of one block, which is cheaper to fault in.
void allocateLevels(Pyramids& pyramids, cv::Size planeSize, int first) {
  const auto sizeOf = [&](int level) { return planeSize / (pyramids.downscaleFactor << level); };
  int bytes = 0;
  for (int level = first; level < kPyramidLevels; ++level) bytes += 2 * sizeOf(level).area();

  cv::Mat rest = makeWorkImage({bytes, 1}, CV_8UC1);
  const auto take = [&](cv::Size size) {
    const cv::Mat image = rest.colRange(0, size.area()).reshape(1, size.height);
    rest = rest.colRange(size.area(), rest.cols);
    return image;
  };
  for (int level = first; level < kPyramidLevels; ++level) {
    pyramids.levels[level].anchor = take(sizeOf(level));
    pyramids.levels[level].frame = take(sizeOf(level));
  }
}

// Levels 2 and 3 read the level two before them but wait for the one just before. That is enough,
// because with a margin of 1 that one has itself waited for all the rows they need.
void schedulePyrLUTPipe(RowOperationBase&& first, Pyramids& pyramids) {
  auto& levels = pyramids.levels;
  RowOpResizeby2AndGenHistLUT second(levels[0], levels[1]);
  RowOpResizeby4AndGenHistLUT third(levels[0], levels[2]);
  RowOpResizeby4AndGenHistLUT fourth(levels[1], levels[3]);

  _OperationPipeline<8> pipeline;
  pipeline.addOperation(first);
  pipeline.addOperation(second);
  pipeline.addOperation(third);
  pipeline.addOperation(fourth);
  pipeline.run();
}

}  // namespace

Pyramids buildPyramids(const cv::Mat& refY, const cv::Mat& srcY) {
  const PyramidLevel planes{refY, srcY, {}};
  const int factor = chooseDownscaleFactor(refY.size());
  Pyramids pyramids{factor, {planes}};
  allocateLevels(pyramids, refY.size(), factor == 1 ? 1 : 0);

  PyramidLevel& base = pyramids.levels[0];
  if (factor == 4) {
    schedulePyrLUTPipe(RowOpResizeby4AndGenHistLUT(planes, base), pyramids);
  } else if (factor == 2) {
    schedulePyrLUTPipe(RowOpResizeby2AndGenHistLUT(planes, base), pyramids);
  } else {
    schedulePyrLUTPipe(RowOpGenHistLUT(base), pyramids);
  }
  return pyramids;
}

}  // namespace mfnr
