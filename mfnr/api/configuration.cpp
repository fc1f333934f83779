// Creating, configuring and freeing a handle.

#include <cmath>
#include <new>

#include "mfnr/api/handle_value.h"
#include "mfnr/api/nubovisk_mfnr.h"
#include "mfnr/platform/log.h"

using pexodefs::ImageRegistrationAccuracyMode;
using pexodefs::ImageRegistrationDescriptorSelector;

namespace mfnr {
namespace {

MfnrDeghostingStates deghostingStatesFor(float strength) {
  constexpr float kMaxPreBlurBase = 0.01f;
  const float onePlus = strength + 1.0f;
  return {
      .sigmoidCenter = 16.0f / onePlus,
      .sigmoidWidth = 2.0f,
      // Zero of either sign stands for the limit from above.
      .preBlurBase =
          strength == 0.0f ? kMaxPreBlurBase : std::fmin(0.0015f / strength, kMaxPreBlurBase),
      .accumBlurDivisor = std::fmin(50.0f * strength, 10.0f),
      .maskThreshold = 1,
      .maskBlurFraction = 0.01f,
      .useMeanCompensation = true,
      .useBrighteningCurve = true,
      .neighbourGain = 1.3f,
      .lowVarianceFactor = 1.75f / (onePlus * onePlus),
      .highVarianceFactor = 5.75f / onePlus,
      .decayFactor = 1.0f - strength,
  };
}

void configure(MfnrHandle& record, const pexo::MfnrTunableParams& params) {
  record.registerStates = {
      .useOrbPrealignment = params.imageRegDesc == ImageRegistrationDescriptorSelector::kOrb,
      .useAccurateMode = params.imageRegMode == ImageRegistrationAccuracyMode::kAccurate,
  };
  record.deghostingStates = deghostingStatesFor(params.deghostingStrength);
  record.dtfStates = {
      .motionAveragingFactor =
          std::fmin((2.0f - params.deghostingStrength) * params.localMotionSmoothingStrength, 1.7f),
      .lumaDenoiseStrength = params.lumaDenoiseStrength,
      .chromaDenoiseStrength = params.chromaDenoiseStrength,
  };
}

}  // namespace
}  // namespace mfnr

using namespace mfnr;

pexo::MfnrTunableParams::MfnrTunableParams()
    : enableGyro(true),
      imageRegDesc(ImageRegistrationDescriptorSelector::kOrb),
      imageRegMode(ImageRegistrationAccuracyMode::kFast),
      deghostingStrength(0.5f),
      localMotionSmoothingStrength(1.0f),
      lumaDenoiseStrength(0.0f),
      chromaDenoiseStrength(0.0f) {}

unsigned long Mfnry303() {
  auto* record = new (std::nothrow) MfnrHandle;
  if (record) configure(*record, pexo::MfnrTunableParams());
  return handleOf(record);
}

unsigned Mfnry404(unsigned long handle) {
  if (handle == 0) return pexodefs::kStatusBadArgument;
  delete recordOf(handle);
  return pexodefs::kStatusOk;
}

unsigned Mfnrjmf9K6K5NQ(unsigned long handle, bool enableGyro,
                        ImageRegistrationDescriptorSelector imageRegDesc,
                        ImageRegistrationAccuracyMode imageRegMode, float deghostingStrength,
                        float localMotionSmoothingStrength, float lumaDenoiseStrength,
                        float chromaDenoiseStrength) {
  MfnrHandle* record = validRecordOf(handle);
  if (!record) return pexodefs::kStatusInvalidHandle;

  logLine(LogTag::kWrapper,
          "%s: Configure mfnr - enablegyro = %d , imageregdesc = %d , imageregmode = %d, "
          "\n\t deghostingStrength = %f, localMotionSmoothingStrength = %f\n",
          __func__, enableGyro, static_cast<int>(imageRegDesc), static_cast<int>(imageRegMode),
          deghostingStrength, localMotionSmoothingStrength);

  pexo::MfnrTunableParams params;
  params.imageRegDesc = imageRegDesc;
  params.imageRegMode = imageRegMode;
  params.deghostingStrength = deghostingStrength;
  params.localMotionSmoothingStrength = localMotionSmoothingStrength;
  params.lumaDenoiseStrength = lumaDenoiseStrength;
  params.chromaDenoiseStrength = chromaDenoiseStrength;
  configure(*record, params);
  return pexodefs::kStatusOk;
}
