#include "mfnr/registration/homography_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace mfnr {
namespace {

constexpr int kUnknowns = 8;
constexpr int kRightSide = kUnknowns;

// M h = r as the matrix [M | r]. M is symmetric; only its upper triangle is kept.
template <typename T>
using NormalEquations = std::array<std::array<T, kUnknowns + 1>, kUnknowns>;

// A pair (x, y) -> (u, v) contributes the two equations
//   [x y 1 0 0 0 -xu -yu] h = u
//   [0 0 0 x y 1 -xv -yv] h = v
// whose products xu, yu, xv and yv have single precision whatever T is.
template <typename T>
NormalEquations<T> accumulate(const bcvCorrespondences& set) {
  NormalEquations<T> m{};
  for (const uint32_t index : set.indices) {
    const cv::Point2f from = set.pts1[index];
    const cv::Point2f to = set.pts2[index];
    const std::array<T, 3> point = {from.x, from.y, 1};
    // The last two coefficients and the right side of either equation.
    const std::array<T, 3> u = {-from.x * to.x, -from.y * to.x, to.x};
    const std::array<T, 3> v = {-from.x * to.y, -from.y * to.y, to.y};

    for (int i = 0; i < 3; ++i) {
      for (int j = i; j < 3; ++j) m[i][j] += point[i] * point[j];
      for (int j = 0; j < 3; ++j) m[i][6 + j] += point[i] * u[j];
      for (int j = 0; j < 3; ++j) m[3 + i][6 + j] += point[i] * v[j];
    }
    for (int i = 0; i < 2; ++i) {
      for (int j = i; j < 3; ++j) m[6 + i][6 + j] += u[i] * u[j] + v[i] * v[j];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) m[3 + i][3 + j] = m[i][j];
  }
  return m;
}

// The coordinates are not normalised, so single precision only does while the diagonal spans no
// more than eight decades: up to coordinates of about a hundred.
bool suitsSinglePrecision(const NormalEquations<float>& m) {
  constexpr float kMaxScaleRatio = 10000.0f;
  const std::array diagonal = {m[0][0], m[1][1], m[2][2], m[6][6], m[7][7]};
  const float smallest = std::ranges::min(diagonal);
  const float largest = std::ranges::max(diagonal);
  return smallest > 0 && 1 / std::sqrt(smallest) <= kMaxScaleRatio * (1 / std::sqrt(largest));
}

// Cholesky's method, M = R^T R. Nothing if a pivot is not positive.
template <typename T>
std::optional<cv::Matx33f> solve(NormalEquations<T> m) {
  // Carrying the right side along turns it into the z of R^T z = r.
  for (int k = 0; k < kUnknowns; ++k) {
    if (!(m[k][k] > 0)) return std::nullopt;
    m[k][k] = std::sqrt(m[k][k]);
    for (int j = k + 1; j <= kRightSide; ++j) m[k][j] /= m[k][k];
    for (int i = k + 1; i < kUnknowns; ++i) {
      for (int j = i; j <= kRightSide; ++j) m[i][j] -= m[k][i] * m[k][j];
    }
  }

  cv::Matx<T, 3, 3> h = cv::Matx<T, 3, 3>::eye();
  for (int k = kUnknowns - 1; k >= 0; --k) {
    T rest = m[k][kRightSide];
    for (int j = k + 1; j < kUnknowns; ++j) rest -= m[k][j] * h.val[j];
    h.val[k] = rest / m[k][k];
  }
  return cv::Matx33f(h);
}

}  // namespace

cv::Matx33f bcvGeomHomographyFitf32(const bcvCorrespondences& set) {
  if (set.indices.size() < 4) return cv::Matx33f::zeros();

  if (const auto equations = accumulate<float>(set); suitsSinglePrecision(equations)) {
    if (const auto homography = solve(equations)) return *homography;
  }
  return solve(accumulate<double>(set)).value_or(cv::Matx33f::diag({0, 0, 1}));
}

}  // namespace mfnr
