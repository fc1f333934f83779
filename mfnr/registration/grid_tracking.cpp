#include "mfnr/registration/grid_tracking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/indexing.h"
#include "mfnr/registration/fast9.h"
#include "mfnr/registration/ncc_tracker.h"

namespace mfnr {
namespace {

// Square cells over the pixels whose circle lies inside the level; the last ones are cut short.
struct Grid {
  static constexpr double kTargetCells = 2000.0;
  static constexpr int kOverlap = 2 * kFastRadius;

  Grid(cv::Size levelSize, int minCellSize)
      : level({}, levelSize),
        cellSize(
            std::max(static_cast<int>(std::sqrt(level.area() / kTargetCells) + 0.5), minCellSize)),
        cols(divideRoundingUp(std::max(level.width - kOverlap, 0), cellSize)),
        rows(divideRoundingUp(std::max(level.height - kOverlap, 0), cellSize)) {}

  // A cell with the border that the circles of its pixels reach into.
  cv::Rect window(int col, int row) const {
    return cv::Rect(col * cellSize, row * cellSize, cellSize + kOverlap, cellSize + kOverlap) &
           level;
  }

  // How many rows of cells, from its own on, the windows of a row need equalised: 2 from a cell
  // size of 5.
  unsigned margin() const { return 1 + divideRoundingUp(kOverlap - 1, cellSize); }

  const cv::Rect level;
  const int cellSize;
  const int cols;
  const int rows;
};

// The corner with the highest positive score, the first in raster order among equals. Each row is
// searched only for corners that beat the best so far, which spares scoring most of them.
std::optional<cv::Point> strongestCorner(GrayView window, int threshold) {
  constexpr size_t kMaxCorners = 64;
  std::array<cv::Point, kMaxCorners> buffer;
  std::optional<cv::Point> best;
  threshold = std::max(threshold, 1);
  for (int y = 0; y + Grid::kOverlap < window.size.height;) {
    const GrayView strip = window.window({0, y, window.size.width, Grid::kOverlap + 1});
    const auto corners = bcvCornerFast9u8(strip, threshold, /*border=*/0, buffer);
    for (const cv::Point corner : corners) {
      if (const int score = score_9(strip, corner); score >= threshold) {
        best = corner + cv::Point(0, y);
        threshold = score + 1;
      }
    }
    // A row that filled the buffer may hold more.
    if (corners.size() < kMaxCorners) ++y;
  }
  return best;
}

cv::Point2f predict(const cv::Matx33d& model, cv::Point2f p) {
  const auto mapped = [&](int k) { return model(k, 2) + (model(k, 0) * p.x + model(k, 1) * p.y); };
  const auto w = static_cast<float>(mapped(2));
  return {static_cast<float>(mapped(0) / w), static_cast<float>(mapped(1) / w)};
}

class RowOpEqHist final : public RowOperationBase {
 public:
  RowOpEqHist(const PyramidLevel& level, cv::Mat& dst)
      : RowOperationBase({.rows = level.anchor.rows}),
        _src(level.anchor),
        _dst(dst),
        _lut(level.lut) {}

  void perform(unsigned row) override {
    std::transform(_src.ptr(row), _src.ptr(row) + _src.cols, _dst.ptr(row),
                   [&lut = _lut](uint8_t pixel) { return lut[pixel]; });
  }

 private:
  const cv::Mat& _src;
  cv::Mat& _dst;
  const EqualizationTable& _lut;
};

// Finds corners in the equalised anchor and tracks them in the level as it is. A job is a row of
// cells.
class RowOpGenKptsPerRow final : public RowOperationBase {
 public:
  RowOpGenKptsPerRow(const Grid& grid, GrayView equalized, const PyramidLevel& level,
                     const cv::Matx33d& model, const GridSettings& settings)
      : RowOperationBase({.rows = grid.rows, .margin = grid.margin()}),
        _grid(grid),
        _fastImg(equalized),
        _level(level),
        _model(model),
        _settings(settings),
        _cells(grid.rows * grid.cols) {}

  void perform(unsigned row) override {
    for (int col = 0; col < _grid.cols; ++col) {
      _cells[row * _grid.cols + col] = _trackCell(_grid.window(col, row));
    }
  }

  PointPairs pairs() const {
    PointPairs tracked;
    for (const std::optional<PointPair>& cell : _cells) {
      if (cell) tracked.add(*cell);
    }
    return tracked;
  }

 private:
  std::optional<PointPair> _trackCell(cv::Rect window) const {
    const auto corner = strongestCorner(_fastImg.window(window), _settings.fastThreshold);
    if (!corner) return std::nullopt;
    const cv::Point2f point = window.tl() + *corner;
    if (_isMaskedOut(point)) return std::nullopt;

    const cv::Point2f prediction = predict(_model, point);
    return _settings.warped
               ? trackNCCPerGridWarped(_level.anchor, _level.frame, point, prediction, _model)
               : trackNCCPerGrid(_level.anchor, _level.frame, point, prediction);
  }

  bool _isMaskedOut(cv::Point2f point) const {
    const cv::Mat& mask = _settings.mask;
    if (mask.empty()) return false;
    const auto toMask = [](float position, int maskLength, int levelLength) {
      const float scale = static_cast<float>(maskLength) / static_cast<float>(levelLength);
      return std::min(static_cast<int>(position * scale), maskLength - 1);
    };
    return mask.at<uint8_t>(toMask(point.y, mask.rows, _grid.level.height),
                            toMask(point.x, mask.cols, _grid.level.width)) == 0;
  }

  const Grid& _grid;
  const GrayView _fastImg;
  const PyramidLevel& _level;
  const cv::Matx33d& _model;
  const GridSettings& _settings;
  std::vector<std::optional<PointPair>> _cells;
};

}  // namespace

PointPairs trackGivenHomography(const PyramidLevel& level, const cv::Matx33d& model,
                                const GridSettings& settings, cv::Mat& scratch) {
  const Grid grid(level.anchor.size(), settings.minCellSize);
  if (grid.rows == 0 || grid.cols == 0) return {};

  cv::Mat equalized = scratch(grid.level);
  RowOpEqHist equalize(level, equalized);
  RowOpGenKptsPerRow track(grid, equalized, level, model, settings);

  _OperationPipeline<8> pipeline;
  pipeline.addOperation(equalize);
  pipeline.addOperation(track);
  pipeline.run();
  return track.pairs();
}

}  // namespace mfnr
