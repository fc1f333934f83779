/*
 * Synthesises bursts: random shapes are painted from large to small into a scene, and each frame
 * is a copy of it that may gain a ball, is warped by a random motion if the recipe shakes, and
 * then receives noise. The scene has its own random generator, while motion and noise share a
 * second one, so adding or reordering draws changes everything that follows.
 */
#include "tests/support/synthetic_burst.h"

#include <algorithm>
#include <cmath>

namespace mfnr::test {
namespace {

constexpr int kDarkest = 40;
constexpr int kBrightest = 215;

// Paints the pixels around `centre` for whose offset `covers` holds, with the luma of `shade`.
template <typename Covers, typename Shade>
void paint(Nv21& image, cv::Point centre, int radius, cv::Vec2b chroma, Covers covers,
           Shade shade) {
  const cv::Rect around(centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1);
  const cv::Rect box = around & cv::Rect({}, image.y.size());
  for (int y = box.y; y < box.br().y; ++y) {
    for (int x = box.x; x < box.br().x; ++x) {
      const cv::Point offset = cv::Point(x, y) - centre;
      if (!covers(offset)) continue;
      image.y.at<uint8_t>(y, x) = std::clamp(shade(offset), kDarkest, kBrightest);
      // A chroma pixel follows the bottom right luma pixel of its 2x2 block. In a plane of odd
      // width the last column has an even index, so x / 2 stays inside the halved plane.
      if (x % 2 == 1 && y % 2 == 1) image.vu.at<cv::Vec2b>(y / 2, x / 2) = chroma;
    }
  }
}

void paintRandomShape(Nv21& scene, int radius, cv::RNG& rng) {
  // Braces fix the order of the draws from left to right; as function arguments their order could
  // differ between compilers.
  const cv::Point centre{rng.uniform(0, scene.y.cols), rng.uniform(0, scene.y.rows)};
  const cv::Vec2b chroma{static_cast<uint8_t>(rng.uniform(104, 153)),
                         static_cast<uint8_t>(rng.uniform(104, 153))};
  const int luma = rng.uniform(kDarkest, kBrightest + 1);
  const cv::Point slope{rng.uniform(-16, 17), rng.uniform(-16, 17)};
  const cv::Point axis{rng.uniform(1, 9), rng.uniform(-8, 9)};
  const bool round = rng.uniform(0, 3) == 0;

  const auto covers = [&](cv::Point p) {
    if (round) return p.dot(p) <= radius * radius;
    const int64_t reach = std::max(std::abs(p.dot(axis)), std::abs(p.x * axis.y - p.y * axis.x));
    // `reach` is the larger distance along the tile's two axes, times the length of `axis`. The
    // half side is thus radius / sqrt(2), which keeps the corners within the box that paint
    // visits: for radius 10 and axis (1, 0), 7 is covered (98 <= 100) and 8 is not (128).
    return 2 * reach * reach <= int64_t{radius} * radius * axis.dot(axis);
  };
  paint(scene, centre, radius, chroma, covers,
        [&](cv::Point p) { return luma + p.dot(slope) / radius; });
}

// The softness of a lens: [1 2 1] / 4 in both directions.
void soften(cv::Mat& luma) {
  // The copy keeps the original neighbours while `luma` is overwritten. It is shifted by one
  // pixel, so column(x) is the left neighbour and column(x + 1) the pixel's own column.
  cv::Mat padded;
  cv::copyMakeBorder(luma, padded, 1, 1, 1, 1, cv::BORDER_REPLICATE);
  for (int y = 0; y < luma.rows; ++y) {
    const auto column = [&](int x) {
      return padded.ptr(y)[x] + 2 * padded.ptr(y + 1)[x] + padded.ptr(y + 2)[x];
    };
    for (int x = 0; x < luma.cols; ++x) {
      luma.ptr(y)[x] = (column(x) + 2 * column(x + 1) + column(x + 2) + 8) / 16;
    }
  }
}

// Samples `plane` bilinearly at toPlane * p, to 1/256 pixel.
cv::Mat resample(const cv::Mat& plane, const cv::Matx33d& toPlane) {
  cv::Mat view(plane.size(), plane.type());
  const int channels = plane.channels();
  const auto mirror = [](int i, int n) {
    return i >= 0 && i < n ? i : cv::borderInterpolate(i, n, cv::BORDER_REFLECT_101);
  };
  for (int y = 0; y < view.rows; ++y) {
    for (int x = 0; x < view.cols; ++x) {
      const cv::Vec3d p = toPlane * cv::Vec3d(x, y, 1);
      // Fixed point with 8 fractional bits: 2.25 becomes 576, which is pixel 2 and fraction 64.
      // The shift rounds down, so -0.25 becomes pixel -1 with fraction 192, and the weights stay
      // right left of the border.
      const int u = cvRound(256 * p[0] / p[2]);
      const int v = cvRound(256 * p[1] / p[2]);
      const int left = mirror(u >> 8, plane.cols) * channels;
      const int right = mirror((u >> 8) + 1, plane.cols) * channels;
      const uint8_t* above = plane.ptr(mirror(v >> 8, plane.rows));
      const uint8_t* below = plane.ptr(mirror((v >> 8) + 1, plane.rows));
      const auto mix = [](int a, int b, int at) { return 256 * a + (at & 255) * (b - a); };
      for (int c = 0; c < channels; ++c) {
        // Each mix scales by 256, so the sum carries 16 fractional bits, which the next line
        // rounds away.
        const int sum = mix(mix(above[left + c], above[right + c], u),
                            mix(below[left + c], below[right + c], u), v);
        view.ptr(y)[x * channels + c] = (sum + (1 << 15)) >> 16;
      }
    }
  }
  return view;
}

// Paints the ball where it is in the given frame, and returns its bounds.
cv::Rect paintBall(Nv21& scene, int frame) {
  const int radius = std::max(scene.y.cols / 24, 2);
  const cv::Point centre(scene.y.cols / 3 + frame * radius, scene.y.rows * 2 / 3);
  const int stripe = std::max(radius / 3, 1);
  paint(
      scene, centre, radius, {190, 100}, [&](cv::Point p) { return p.dot(p) <= radius * radius; },
      [&](cv::Point p) { return (p.x + p.y + 2 * radius) / stripe % 2 ? kBrightest : kDarkest; });
  return {centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1};
}

}  // namespace

Nv21 makeScene(cv::Size size, uint64_t seed, int leastRadius) {
  Nv21 scene{cv::Mat(size, CV_8UC1, cv::Scalar(128)),
             cv::Mat(size / 2, CV_8UC2, cv::Scalar(128, 128))};
  cv::RNG rng(seed);
  // From large to small; the shapes of each size cover about a quarter of the scene.
  const int greatestRadius = std::max(size.width, size.height) / 6;
  // `leastRadius` must be at least 1, since a radius of 0 would divide by zero below. A 640x480
  // scene starts at 106, then 70, 46, 30 and so on.
  for (int radius = greatestRadius; radius >= leastRadius; radius = radius * 2 / 3) {
    // Counting down to 0 inclusive paints at least one shape of each size; radius 106 gives 307200
    // / 101124 = 3, hence 4 shapes.
    for (int left = size.area() / (9 * radius * radius); left >= 0; --left) {
      paintRandomShape(scene, radius, rng);
    }
  }
  soften(scene.y);
  return scene;
}

Nv21 viewScene(const Nv21& scene, const cv::Matx33d& motion) {
  const cv::Matx33d toScene = motion.inv();
  const cv::Matx33d halve = cv::Matx33d::diag({0.5, 0.5, 1.0});
  // Chroma coordinates are doubled to luma ones, mapped, and halved again, so a shift of 4 luma
  // pixels moves chroma by 2.
  return {resample(scene.y, toScene), resample(scene.vu, halve * toScene * halve.inv())};
}

cv::Matx33d randomMotion(cv::Size size, double shake, cv::RNG& rng) {
  // Each share of the limit is the most that its term can move a corner.
  const double limit = shake * size.width;
  const double corner = std::hypot(size.width, size.height) / 2;
  const auto draw = [&](double share) { return rng.uniform(-1.0, 1.0) * share * limit; };
  const cv::Vec2d shift{draw(0.42), draw(0.42)};
  // Dividing by the corner's distance turns a movement in pixels into an angle; tilt is divided
  // twice because its effect grows with the square of the distance. Together the terms reach about
  // 0.59 + 0.22 + 0.07 = 0.88 of the limit.
  const double roll = draw(0.2) / corner;
  const double zoom = 1 + draw(0.1) / corner;
  const cv::Vec2d tilt = cv::Vec2d{draw(0.05), draw(0.05)} / (corner * corner);

  const cv::Matx33d toCentre(1, 0, -size.width / 2.0, 0, 1, -size.height / 2.0, 0, 0, 1);
  const cv::Matx33d aboutCentre(zoom, -roll, shift[0], roll, zoom, shift[1], tilt[0], tilt[1], 1);
  const cv::Matx33d motion = toCentre.inv() * aboutCentre * toCentre;
  return motion * (1 / motion(2, 2));
}

void addNoise(cv::Mat& image, int sigma, cv::RNG& rng) {
  // The sum of four random bytes has mean 510 and deviation 147.8, which is 65536 / 443.4.
  const int gain = sigma * 4434 / 10;
  for (int y = 0; y < image.rows; ++y) {
    uint8_t* row = image.ptr(y);
    for (int x = 0; x < image.cols * image.channels(); ++x) {
      // One draw per byte whatever sigma is, so recipes that differ only in noise get the same
      // motions.
      const uint32_t bits = rng.next();
      const int sum = (bits & 255) + (bits >> 8 & 255) + (bits >> 16 & 255) + (bits >> 24);
      row[x] = cv::saturate_cast<uint8_t>(row[x] + (((sum - 510) * gain + (1 << 15)) >> 16));
    }
  }
}

Burst makeBurst(const BurstRecipe& recipe) {
  const Nv21 background = makeScene(recipe.size, recipe.seed, recipe.leastRadius);
  // Copying a cv::Mat shares its pixels, so without clones the ball and noise would end up in the
  // background.
  const auto copyOf = [](const Nv21& image) { return Nv21{image.y.clone(), image.vu.clone()}; };
  cv::RNG rng(~recipe.seed);

  Burst burst;
  for (int i = 0; i < recipe.frames; ++i) {
    Nv21 frame = copyOf(background);
    // The ball is painted before the warp, so it moves with the camera too and its bounds stay in
    // frame 0's coordinates.
    if (recipe.movingObject) burst.objectPath |= paintBall(frame, i);
    if (i == 0) burst.truth = copyOf(frame);

    cv::Matx33d motion = cv::Matx33d::eye();
    if (i > 0 && recipe.shake > 0) {
      motion = randomMotion(recipe.size, recipe.shake, rng);
      frame = viewScene(frame, motion);
    }
    addNoise(frame.y, recipe.noiseSigma, rng);
    addNoise(frame.vu, recipe.noiseSigma, rng);
    burst.frames.push_back(frame);
    burst.motions.push_back(motion);
  }
  // The ball's bounds are not clipped when painted and may pass the edge in later frames.
  burst.objectPath &= cv::Rect({}, recipe.size);
  return burst;
}

}  // namespace mfnr::test
