#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "mfnr/api/nubovisk_mfnr.h"
#include "mfnr/api/planes.h"
#include "mfnr/engine/sharpness.h"
#include "mfnr/platform/log.h"

using namespace mfnr;

unsigned EstimateSharpnessScoreAndSortAnchorToFirst(const unsigned char* const* srcY,
                                                    const unsigned char* const* srcVU,
                                                    unsigned srcStrideY, unsigned srcStrideVU,
                                                    unsigned width, unsigned height,
                                                    unsigned nFrames, unsigned char** dstY,
                                                    unsigned char** dstVU) {
  constexpr int kBandHeight = 16;
  constexpr int kScale = 160;
  constexpr float kMinShareOfBest = 0.85f;

  logLine(LogTag::kWrapper, "%s: srcStrideY = %d, srcStrideVU = %d, Width x Height = (%d x %d)",
          __func__, srcStrideY, srcStrideVU, width, height);
  if (nFrames == 0 || !srcY || !srcVU || !dstY || !dstVU) return 0;

  const FrameLayout layout{width, height, srcStrideY, srcStrideVU};
  std::vector<std::pair<float, unsigned>> ranking;
  for (unsigned i = 0; i < nFrames; ++i) {
    const cv::Mat luma = layout.wrapLuma(srcY[i]);
    ranking.emplace_back(static_cast<float>(estimateSharpnessScore(luma, kBandHeight, kScale)), i);
  }
  std::ranges::sort(ranking, std::greater());

  const float threshold = ranking.front().first * kMinShareOfBest;
  // The output arrays may be the input arrays.
  const std::vector<const unsigned char*> planesY(srcY, srcY + nFrames);
  const std::vector<const unsigned char*> planesVU(srcVU, srcVU + nFrames);
  unsigned kept = 0;
  for (const auto& [score, i] : ranking) {
    if (score < threshold) break;
    dstY[kept] = const_cast<unsigned char*>(planesY[i]);
    dstVU[kept] = const_cast<unsigned char*>(planesVU[i]);
    ++kept;
  }
  return kept;
}
