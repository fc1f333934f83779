// What a camera service does with the library when the shutter is pressed.

#include "camera_service.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

void check(unsigned status) {
  if (status != pexodefs::kStatusOk) throw std::runtime_error("status " + std::to_string(status));
}

struct Handle {
  const unsigned long value = Mfnry303();
  ~Handle() { Mfnry404(value); }
};

}  // namespace

Photo takePhoto(const std::vector<Frame>& burst, int width, int height) {
  constexpr unsigned kPacked = 0;  // as a stride
  const size_t lumaBytes = static_cast<size_t>(width) * height;

  const Handle handle;
  const pexo::MfnrTunableParams settings;
  check(Mfnrjmf9K6K5NQ(handle.value, settings.enableGyro, settings.imageRegDesc,
                       settings.imageRegMode, settings.deghostingStrength,
                       settings.localMotionSmoothingStrength, /*lumaDenoiseStrength=*/0.5f,
                       /*chromaDenoiseStrength=*/0.5f));

  // Put the sharpest frame first, as the anchor, and drop the blurred ones.
  std::vector<const unsigned char*> burstY, burstVU;
  for (const Frame& frame : burst) {
    burstY.push_back(frame.data());
    burstVU.push_back(frame.data() + lumaBytes);
  }
  std::vector<unsigned char*> y(burst.size()), vu(burst.size());
  const unsigned kept =
      EstimateSharpnessScoreAndSortAnchorToFirst(burstY.data(), burstVU.data(), kPacked, kPacked,
                                                 width, height, burst.size(), y.data(), vu.data());
  Photo photo{};
  photo.anchor = std::find(burstY.begin(), burstY.end(), y[0]) - burstY.begin();
  photo.valid.assign(kept, {0, 0, width, height});

  // Register each of the others to it, and go on with the registered copy.
  std::vector<Frame> registered(kept);
  for (unsigned i = 1; i < kept; ++i) {
    registered[i].resize(burst[0].size());
    unsigned char* toY = registered[i].data();
    unsigned char* toVU = toY + lumaBytes;
    float unused = 0;
    check(MfnriKtXNRGAUM(handle.value, y[0], vu[0], kPacked, kPacked, y[i], vu[i], kPacked, kPacked,
                         width, height, toY, toVU, kPacked, kPacked, nullptr, photo.valid[i],
                         unused));
    y[i] = toY;
    vu[i] = toVU;
  }

  // Fuse them all.
  photo.pixels.resize(burst[0].size());
  unsigned framesBlended = 0;
  check(MfnryPGmb6U2bt(handle.value, y.data(), vu.data(), kept, kPacked, kPacked, width, height,
                       photo.pixels.data(), photo.pixels.data() + lumaBytes, kPacked, kPacked,
                       photo.valid.data(), nullptr, photo.region, photo.confidence, framesBlended));
  return photo;
}
