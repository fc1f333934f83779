// The exported calls on a hand-held burst, and the memory copy that they are measured in.

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

#include "bench/timing.h"
#include "tests/support/client.h"

namespace mfnr::test {
namespace {

constexpr int kFrames = 8;
const cv::Size k12Megapixels(4000, 3000);

// The default settings, but with the denoiser at work.
pexo::MfnrTunableParams settings() {
  pexo::MfnrTunableParams params;
  params.lumaDenoiseStrength = params.chromaDenoiseStrength = 0.5f;
  return params;
}

// All that a client holds for one capture.
struct Client {
  explicit Client(cv::Size size)
      : frames(makeBurst({.size = size, .frames = kFrames, .shake = 0.01, .movingObject = true})
                   .frames),
        registered(blankFrames(kFrames - 1, size)),
        out(blankFrame(size)) {}

  size_t planeBytes() const { return 2 * kFrames * (out.y.total() * 3 / 2); }

  void run(benchmark::State& state) {
    if (capture(handle, frames, registered, out).confidence <= 0) state.SkipWithError("no blend");
  }

  ScopedHandle handle{settings()};
  std::vector<Nv21> frames;
  std::vector<Nv21> registered;
  Nv21 out;
};

Client& client() {
  static Client instance(k12Megapixels);
  return instance;
}

double statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  double kibibytes = 0;
  for (std::string word; status >> word;) {
    if (word == field) status >> kibibytes;
  }
  return 1024 * kibibytes;
}

// Runs first, while the process holds nothing but the client's planes, its code and its libraries.
void memory(benchmark::State& state) {
  Client& c = client();
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << 5;  // starts the peak anew

  for (int warmUp = 0; warmUp < 10; ++warmUp) c.run(state);
  const double before = statusBytes("VmRSS:");
  for (auto _ : state) c.run(state);
  state.counters["peakMB"] = (statusBytes("VmHWM:") - c.planeBytes()) / 1e6;
  state.counters["growthMB"] = (statusBytes("VmRSS:") - before) / 1e6;
}
BENCHMARK(memory)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void burstCopy(benchmark::State& state) {
  const size_t bytes = kFrames * (k12Megapixels.area() * 3 / 2);
  const std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
MFNR_TIMED(burstCopy, kMillisecond);

void wholeCapture(benchmark::State& state) {
  Client& c = client();
  for (auto _ : state) c.run(state);
}
MFNR_TIMED(wholeCapture, kMillisecond);

// Goes through the frames in turn, so that none is found in the cache.
void registration(benchmark::State& state) {
  Client& c = client();
  size_t i = 0;
  for (auto _ : state) {
    registerFrame(c.handle, c.frames[0], c.frames[i + 1], c.registered[i]);
    i = (i + 1) % c.registered.size();
  }
}
MFNR_TIMED(registration, kMillisecond);

void fusion(benchmark::State& state) {
  Client& c = client();
  std::vector<Nv21> frames{c.frames[0]};
  std::vector<cv::Rect> rects(1);
  for (size_t i = 0; i < c.registered.size(); ++i) {
    rects.push_back(registerFrame(c.handle, frames[0], c.frames[i + 1], c.registered[i]).validRoi);
    frames.push_back(c.registered[i]);
  }
  for (auto _ : state) fuse(c.handle, frames, rects, c.out);
}
MFNR_TIMED(fusion, kMillisecond);

void wholeCapture48(benchmark::State& state) {
  static Client large(k12Megapixels * 2);
  for (auto _ : state) large.run(state);
}
MFNR_TIMED(wholeCapture48, kMillisecond);

}  // namespace
}  // namespace mfnr::test
