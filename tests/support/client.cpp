/*
 * Wraps the library's functions for the tests, turning cv::Mat planes into pointers and strides,
 * and windows into cv::Rect. capture registers each later frame against the first, then hands the
 * anchor, the registered frames and their windows to fuse, all on one handle. A failed
 * registration ends it with that status before anything is fused.
 */
#include "tests/support/client.h"

namespace mfnr::test {
namespace {

pexodefs::RoiWindow toWindow(const cv::Rect& r) { return {r.x, r.y, r.width, r.height}; }
cv::Rect toRect(const pexodefs::RoiWindow& w) { return {w.x, w.y, w.width, w.height}; }

}  // namespace

unsigned ScopedHandle::configure(const pexo::MfnrTunableParams& params) const {
  return Mfnrjmf9K6K5NQ(_handle, params.enableGyro, params.imageRegDesc, params.imageRegMode,
                        params.deghostingStrength, params.localMotionSmoothingStrength,
                        params.lumaDenoiseStrength, params.chromaDenoiseStrength);
}

Registration registerFrame(unsigned long handle, const Nv21& anchor, const Nv21& frame, Nv21& out) {
  // Starting from kUnwritten lets a test tell whether the call filled in the window.
  pexodefs::RoiWindow roi = toWindow(kUnwritten);
  float unused = 0;
  // The anchor goes in without chroma. The frame's width and height are the only ones passed, so
  // anchor and out must have the same size.
  const unsigned status =
      MfnriKtXNRGAUM(handle, anchor.y.data, nullptr, anchor.y.step, 0, frame.y.data, frame.vu.data,
                     frame.y.step, frame.vu.step, frame.y.cols, frame.y.rows, out.y.data,
                     out.vu.data, out.y.step, out.vu.step, nullptr, roi, unused);
  return {status, toRect(roi)};
}

Fusion fuse(unsigned long handle, std::span<const Nv21> frames, std::span<const cv::Rect> rects,
            Nv21& out) {
  // The first frame is the anchor, so frames must not be empty. Its size and strides are passed
  // for the whole burst, so the other frames must share them.
  const Nv21& anchor = frames.front();
  std::vector<const uint8_t*> y, vu;
  std::vector<pexodefs::RoiWindow> windows;
  for (size_t i = 0; i < frames.size(); ++i) {
    y.push_back(frames[i].y.data);
    vu.push_back(frames[i].vu.data);
    // Frames beyond the end of rects get a window over the whole anchor.
    windows.push_back(toWindow(i < rects.size() ? rects[i] : cv::Rect({}, anchor.y.size())));
  }
  Fusion fusion{};
  pexodefs::RoiWindow roi = toWindow(fusion.roi);
  fusion.status =
      MfnryPGmb6U2bt(handle, y.data(), vu.data(), frames.size(), anchor.y.step, anchor.vu.step,
                     anchor.y.cols, anchor.y.rows, out.y.data, out.vu.data, out.y.step, out.vu.step,
                     windows.data(), nullptr, roi, fusion.confidence, fusion.framesBlended);
  fusion.roi = toRect(roi);
  return fusion;
}

Fusion capture(unsigned long handle, std::span<const Nv21> frames, std::span<Nv21> registered,
               Nv21& out) {
  std::vector<Nv21> aligned{frames.front()};
  // The anchor's own entry is an empty rectangle. One more follows for each registered frame, in
  // step with aligned.
  std::vector<cv::Rect> rects(1);
  for (size_t i = 1; i < frames.size(); ++i) {
    // registered needs allocated planes for at least frames.size() - 1 frames, since the output is
    // written through their pointers.
    const auto [status, rect] = registerFrame(handle, frames.front(), frames[i], registered[i - 1]);
    if (status != pexodefs::kStatusOk) return {status};
    aligned.push_back(registered[i - 1]);
    rects.push_back(rect);
  }
  return fuse(handle, aligned, rects, out);
}

Nv21 blankFrame(cv::Size size, uint8_t value) {
  return {cv::Mat(size, CV_8UC1, cv::Scalar::all(value)),
          cv::Mat(size / 2, CV_8UC2, cv::Scalar::all(value))};
}

std::vector<Nv21> blankFrames(size_t count, cv::Size size) {
  std::vector<Nv21> frames(count);
  // Each frame is allocated on its own, because copies of one cv::Mat would share their pixels.
  for (Nv21& frame : frames) frame = blankFrame(size);
  return frames;
}

}  // namespace mfnr::test
