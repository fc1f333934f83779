#pragma once

#include <nubovisk_mfnr.h>

#include <vector>

// A tightly packed NV21 frame: all of the luma, then the V,U pairs.
using Frame = std::vector<unsigned char>;

struct Photo {
  Frame pixels;
  pexodefs::RoiWindow region;  // where the picture is in `pixels`
  float confidence;
  int anchor;                              // the sharpest frame's place in the burst
  std::vector<pexodefs::RoiWindow> valid;  // of each frame that was kept, the anchor first
};

// Turns a burst of at least one frame into a photo. Throws if the library reports a failure.
Photo takePhoto(const std::vector<Frame>& burst, int width, int height);
