#include "mfnr/registration/find_homography.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "mfnr/platform/log.h"
#include "mfnr/platform/stopwatch.h"
#include "mfnr/registration/homography_evaluation.h"
#include "mfnr/registration/homography_fit.h"
#include "mfnr/registration/local_optimization.h"

namespace mfnr {
namespace {

constexpr int kSampleSize = 4;
constexpr size_t kMinInliersToOptimize = 101;

// The number of samples after which one has been free of outliers with a confidence of 99 %.
// At most 2876.
int iterationsFor(size_t inliers, size_t pairs) {
  constexpr double kMinInlierShare = 0.2;
  const double share = std::max(static_cast<double>(inliers) / pairs, kMinInlierShare);
  return static_cast<int>(std::ceil(std::log(0.01) / std::log(1 - std::pow(share, 4.0))));
}

// The pairs that agree with one model. There is room for all, so no iteration allocates.
struct Consensus {
  explicit Consensus(size_t pairs) : storage(pairs) {}

  IndexList inliers() const { return {storage.data(), storage.data() + count}; }

  IndexList storage;
  size_t count = 0;
};

// The search for the model with the best consensus among those through four random pairs.
class ConsensusSearch {
 public:
  ConsensusSearch(const PointPairs& pairs, double threshold)
      : _pairs(pairs), _threshold(threshold) {}

  // Returns the number of samples tried.
  int run(FitMode mode) {
    cv::RNG rng;
    int iterations = 0;
    do {
      const bcvCorrespondences sample(_pairs, drawSample(_order, kSampleSize, rng));
      const bcvCorrespondences rest(_pairs, std::span(_order).subspan(kSampleSize));
      const cv::Matx33f model = bcvGeomHomographyFitf32(sample);
      if (mode == FitMode::kRansac) {
        _judgeByCount(model, sample, rest);
      } else {
        _judgeByCost(model, sample, rest);
      }
    } while (++iterations < _iterationLimit);
    return iterations;
  }

  IndexList bestInliers() const { return _best.inliers(); }

  // The runner-up gets its chance first; the best model must then beat whatever that reached.
  IndexList optimizedInliers() {
    IndexList inliers = bestInliers();
    if (_best.count < kMinInliersToOptimize) return inliers;

    for (const Consensus* start : {&_secondBest, &_best}) {
      if (start->count < kMinInliersToOptimize) continue;
      auto better = LocalOptimizedMsac({_pairs, _order}, start->inliers(), _threshold, _bestCost);
      if (better) inliers = std::move(*better);
    }
    return inliers;
  }

 private:
  // Fills _current. False if the model misses its own sample, which spares the work on the rest.
  template <typename Evaluate>
  bool _collect(const bcvCorrespondences& sample, const bcvCorrespondences& rest,
                const Evaluate& evaluate) {
    uint32_t* inliers = _current.storage.data();
    if (evaluate(sample, inliers) < kSampleSize) return false;
    _current.count = kSampleSize + evaluate(rest, inliers + kSampleSize);
    return true;
  }

  void _judgeByCount(const cv::Matx33f& model, const bcvCorrespondences& sample,
                     const bcvCorrespondences& rest) {
    const auto evaluate = [&](const bcvCorrespondences& set, uint32_t* inliers) {
      return bcvGeomHomographyEvaluatef32(set, model, static_cast<float>(_threshold), inliers);
    };
    if (!_collect(sample, rest, evaluate) || _current.count <= _best.count) return;
    std::swap(_best, _current);
    _iterationLimit = iterationsFor(_best.count, _pairs.size());
  }

  void _judgeByCost(const cv::Matx33f& model, const bcvCorrespondences& sample,
                    const bcvCorrespondences& rest) {
    const auto threshold = static_cast<float>(_threshold);
    float cost = 0.0f;
    const auto evaluate = [&](const bcvCorrespondences& set, uint32_t* inliers) {
      return bcvGeomHomographyEvaluateMsacf32(set, model, threshold, inliers, threshold, cost);
    };
    if (!_collect(sample, rest, evaluate)) return;

    if (cost < _bestCost) {
      std::swap(_secondBest, _best);
      std::swap(_best, _current);
      _bestCost = cost;
    } else if (_current.count > _best.count) {
      // The search is cut short only once more inliers have failed to lower the cost.
      _iterationLimit = std::max(iterationsFor(_best.count, _pairs.size()), 2);
    }
  }

  const PointPairs& _pairs;
  const double _threshold;
  IndexList _order = allIndices(_pairs.size());  // shuffled on from sample to sample
  Consensus _current{_pairs.size()};
  Consensus _best{_pairs.size()};
  Consensus _secondBest{_pairs.size()};
  float _bestCost = std::numeric_limits<float>::max();
  int _iterationLimit = iterationsFor(0, _pairs.size());
};

std::optional<RobustFit> fitThrough(const PointPairs& pairs, const IndexList& inliers) {
  if (inliers.empty()) return std::nullopt;
  RobustFit fit{bcvGeomHomographyFitf32({pairs, inliers}), std::vector<uint8_t>(pairs.size())};
  for (const uint32_t index : inliers) fit.inlierMask[index] = 1;
  return fit;
}

}  // namespace

std::optional<RobustFit> findHomography(const PointPairs& pairs, FitMode mode, double threshold) {
  if (pairs.size() < kSampleSize) return std::nullopt;

  Stopwatch stopwatch;
  ConsensusSearch search(pairs, threshold);
  const double initMs = stopwatch.lap();

  const int iterations = search.run(mode);
  IndexList inliers = search.bestInliers();
  const double searchMs = stopwatch.lap();
  logLine(LogTag::kStage,
          "\t\t\t\tfindHomography: Number of iterations = %d, Number of inliers = %d\n\n",
          iterations, static_cast<int>(inliers.size()));

  if (mode == FitMode::kLocallyOptimizedMsac) inliers = search.optimizedInliers();
  const double optimizationMs = stopwatch.lap();
  logLine(LogTag::kStage, "\t\t\t\tfindHomography After Lo:  Number of inliers = %d\n\n",
          static_cast<int>(inliers.size()));

  std::optional<RobustFit> fit = fitThrough(pairs, inliers);
  const double totalMs = stopwatch.total();
  logLine(LogTag::kStage, "\t\t%s: Init: %.2f ms\n", __func__, initMs);
  logLine(LogTag::kStage, "\t\t%s: GeoHomography: %.2f ms\n", __func__, searchMs);
  logLine(LogTag::kStage, "\t\t%s: LocalOptimizedMsac: %.2f ms\n", __func__, optimizationMs);
  logLine(LogTag::kStage, "\n\t\t%s: Total: %.2f ms\n\n", __func__, totalMs);
  return fit;
}

}  // namespace mfnr
