#include "pictures.h"

#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/synthetic_burst.h"

namespace {

Frame pack(const cv::Mat& y, const cv::Mat& vu) {
  Frame frame(y.datastart, y.dataend);
  frame.insert(frame.end(), vu.datastart, vu.dataend);
  return frame;
}

// Full-range YCrCb, as cameras deliver it; Cr is V and Cb is U.
Frame toNv21(const cv::Mat& bgr) {
  cv::Mat yvu, y(bgr.size(), CV_8UC1), vu(bgr.size(), CV_8UC2);
  cv::cvtColor(bgr, yvu, cv::COLOR_BGR2YCrCb);
  cv::mixChannels(yvu, std::vector{y, vu}, {0, 0, 1, 1, 2, 2});
  cv::resize(vu, vu, bgr.size() / 2, 0, 0, cv::INTER_AREA);
  return pack(y, vu);
}

}  // namespace

Burst syntheticBurst() {
  const mfnr::test::BurstRecipe recipe{.size = {960, 720},
                                       .frames = 8,
                                       .noiseSigma = 10,
                                       .shake = 0.01,
                                       .movingObject = true,
                                       .leastRadius = 12};
  Burst burst{recipe.size, {}};
  for (const auto& [y, vu] : makeBurst(recipe).frames) burst.frames.push_back(pack(y, vu));
  return burst;
}

Burst readBurst(const std::vector<std::string>& paths) {
  Burst burst;
  cv::Size fileSize;
  for (const std::string& path : paths) {
    const cv::Mat bgr = cv::imread(path);
    if (bgr.empty()) throw std::runtime_error("cannot read " + path + " as a picture");
    if (bgr.cols < 2 || bgr.rows < 2) throw std::runtime_error(path + " is too small");
    if (burst.frames.empty()) fileSize = bgr.size();
    if (bgr.size() != fileSize)
      throw std::runtime_error(path + " differs in size from " + paths[0]);
    burst.size = fileSize / 2 * 2;
    burst.frames.push_back(toNv21(bgr(cv::Rect({}, burst.size))));
  }
  return burst;
}

cv::Mat toBgr(const Frame& frame, cv::Size size, cv::Rect region) {
  auto* bytes = const_cast<unsigned char*>(frame.data());
  const cv::Mat y(size, CV_8UC1, bytes);
  const cv::Mat pairs(size / 2, CV_8UC2, bytes + size.area());
  cv::Mat vu, yvu, bgr;
  cv::resize(pairs(mfnr::test::chromaRegion(region)), vu, region.size());
  cv::merge(std::vector{y(region), vu}, yvu);
  cv::cvtColor(yvu, bgr, cv::COLOR_YCrCb2BGR);
  return bgr;
}

cv::Mat beforeAndAfter(const cv::Mat& before, const cv::Mat& after) {
  const cv::Size size(std::min(before.cols, 420), std::min(before.rows, 360));
  const cv::Rect middle(cv::Point((before.size() - size) / 2), size);
  const cv::Mat gap(size.height, 6, CV_8UC3, cv::Scalar::all(255));
  cv::Mat both;
  cv::hconcat(std::vector{before(middle), gap, after(middle)}, both);
  return both;
}

void writePicture(const std::string& path, const cv::Mat& bgr) {
  if (!cv::imwrite(path, bgr)) throw std::runtime_error("cannot write " + path);
}
