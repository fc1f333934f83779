#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "camera_service.h"
#include "pictures.h"

namespace {

constexpr char kUsage[] =
    "usage: mfnr_demo [picture...]\n"
    "Fuses the pictures, or else a synthetic hand-held burst, into ./demo-output.";

void printWindow(const char* label, const pexodefs::RoiWindow& window) {
  std::printf("%s %d x %d at (%d, %d)\n", label, window.width, window.height, window.x, window.y);
}

void run(const std::vector<std::string>& paths) {
  const std::filesystem::path folder = std::filesystem::absolute("demo-output");
  std::filesystem::create_directories(folder);
  // Away from Android the library logs to standard error.
  if (!std::freopen((folder / "mfnr.log").c_str(), "w", stderr)) {
    throw std::runtime_error("cannot write to " + folder.string());
  }
  const Burst burst = paths.empty() ? syntheticBurst() : readBurst(paths);

  const auto start = std::chrono::steady_clock::now();
  const Photo photo = takePhoto(burst.frames, burst.size.width, burst.size.height);
  const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() - start;

  const cv::Rect region(photo.region.x, photo.region.y, photo.region.width, photo.region.height);
  const cv::Mat before = toBgr(burst.frames[photo.anchor], burst.size, region);
  const cv::Mat after = toBgr(photo.pixels, burst.size, region);
  writePicture(folder / "result.png", after);
  writePicture(folder / "before_after.png", beforeAndAfter(before, after));

  std::printf("kept %zu of %zu frames\n", photo.valid.size(), burst.frames.size());
  for (const pexodefs::RoiWindow& valid : photo.valid) printWindow("  valid", valid);
  printWindow("fused", photo.region);
  std::printf("confidence %.3f, %.0f ms\n", photo.confidence, time.count());
  std::printf("result.png, before_after.png and mfnr.log are in %s\n", folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--help") {
    std::puts(kUsage);
    return 0;
  }
  const int terminal = dup(STDERR_FILENO);
  try {
    run({argv + 1, argv + argc});
    return 0;
  } catch (const std::exception& error) {
    dprintf(terminal, "mfnr_demo: %s\n", error.what());
    return 1;
  }
}
