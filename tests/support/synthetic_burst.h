#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// Bursts with a known truth, for the tests, the demo and the benchmark. Pixels are made with
// integer arithmetic, so a recipe without shake gives the same bytes on every processor.
namespace mfnr::test {

struct Nv21 {
  cv::Mat y;   // CV_8UC1
  cv::Mat vu;  // CV_8UC2, half the size
};

// The chroma pixels that belong to a luma region which starts on even coordinates.
inline cv::Rect chromaRegion(cv::Rect luma) {
  return {luma.x / 2, luma.y / 2, luma.width / 2, luma.height / 2};
}

// A clean scene of overlapping coloured discs and tiles of all sizes, which has the edges, corners
// and flat areas of a photograph. Luma stays within 40 to 215, so that noise is rarely clipped.
Nv21 makeScene(cv::Size size, uint64_t seed = 1, int leastRadius = 4);

// The scene as a camera sees it in whose frame scene position p lies at motion * p. Beyond its
// borders the scene is mirrored.
Nv21 viewScene(const Nv21& scene, const cv::Matx33d& motion);

// A random hand movement (shift, roll, zoom and a little perspective) that moves no corner of the
// frame by more than `shake` times its width.
cv::Matx33d randomMotion(cv::Size size, double shake, cv::RNG& rng);

// Adds near-Gaussian noise to every byte of an 8-bit image.
void addNoise(cv::Mat& image, int sigma, cv::RNG& rng);

struct BurstRecipe {
  cv::Size size{640, 480};
  int frames = 6;
  int noiseSigma = 8;
  double shake = 0.0;         // as for randomMotion
  bool movingObject = false;  // a striped ball that rolls by its own radius from frame to frame
  uint64_t seed = 1;
  int leastRadius = 4;  // of the scene's shapes; larger gives a calmer scene
};

struct Burst {
  Nv21 truth;  // frame 0 without its noise
  std::vector<Nv21> frames;
  std::vector<cv::Matx33d> motions;  // from frame 0 to each frame
  cv::Rect objectPath;               // all that the object covers in any frame, as frame 0 sees it
};

Burst makeBurst(const BurstRecipe& recipe);

}  // namespace mfnr::test
