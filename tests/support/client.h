#pragma once

#include <span>
#include <vector>

#include "mfnr/api/nubovisk_mfnr.h"
#include "tests/support/synthetic_burst.h"

// The exported calls as a client makes them, on planes held in cv::Mat.
namespace mfnr::test {

// A handle for the length of a scope.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(const pexo::MfnrTunableParams& params) { configure(params); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Mfnry404(_handle); }

  operator unsigned long() const { return _handle; }

  unsigned configure(const pexo::MfnrTunableParams& params) const;

 private:
  unsigned long _handle = Mfnry303();
};

// What an output of a call holds if the call did not write it.
inline const cv::Rect kUnwritten(-1, -1, -1, -1);

struct Registration {
  unsigned status;
  cv::Rect validRoi;
};

Registration registerFrame(unsigned long handle, const Nv21& anchor, const Nv21& frame, Nv21& out);

struct Fusion {
  unsigned status;
  cv::Rect roi = kUnwritten;
  float confidence = -1.0f;
  unsigned framesBlended = 0;

  bool operator==(const Fusion&) const = default;
};

// Frames of one layout; those without a rectangle are valid all over.
Fusion fuse(unsigned long handle, std::span<const Nv21> frames, std::span<const cv::Rect> rects,
            Nv21& out);

// Registers the frames to the first and fuses them, stopping at the first status that is not 0.
// `registered` provides the planes for all frames but the first, in that one's layout.
Fusion capture(unsigned long handle, std::span<const Nv21> frames, std::span<Nv21> registered,
               Nv21& out);

// Tightly packed frames filled with one value.
Nv21 blankFrame(cv::Size size, uint8_t value = 0);
std::vector<Nv21> blankFrames(size_t count, cv::Size size);

}  // namespace mfnr::test
