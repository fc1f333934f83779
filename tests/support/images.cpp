/*
 * Builds test planes whose allocation ends with the last pixel, and compares images byte for byte.
 * Padded copies begin as random planes, so the gaps between their rows hold noise that a stray
 * write would alter; bytesOutside collects those bytes for a comparison before and after a call.
 * The Nv21 overloads run the plane versions on luma and then on chroma.
 */
#include "tests/support/images.h"

#include <cstring>

namespace mfnr::test {

cv::Mat randomPlane(cv::Size size, int type, int padding, uint64_t seed) {
  if (size.empty()) return cv::Mat(size, type);
  const int rowBytes = size.width * CV_ELEM_SIZE(type);
  const int stride = rowBytes + padding * CV_ELEM_SIZE1(type);
  // The last row gets no padding: 3x2 bytes with padding 2 have a stride of 5 and take 5 + 3 = 8
  // bytes.
  cv::Mat storage(1, (size.height - 1) * stride + rowBytes, CV_8UC1);
  cv::RNG(seed).fill(storage, cv::RNG::UNIFORM, 0, 256);

  // No view of `storage` can have a short last row, so the plane takes a share in it by hand.
  cv::Mat plane(size, type, storage.data, stride);
  // Without this reference the buffer would be freed with `storage` on return, leaving the plane
  // dangling.
  plane.u = storage.u;
  plane.addref();
  return plane;
}

cv::Mat paddedCopy(const cv::Mat& image, int padding) {
  cv::Mat copy = randomPlane(image.size(), image.type(), padding);
  if (!image.empty()) image.copyTo(copy);
  return copy;
}

Nv21 paddedCopy(const Nv21& frame, int padding) {
  return {paddedCopy(frame.y, padding), paddedCopy(frame.vu, padding)};
}

testing::AssertionResult sameImage(const cv::Mat& actual, const cv::Mat& expected) {
  if (actual.empty() && expected.empty()) return testing::AssertionSuccess();
  if (actual.size() != expected.size() || actual.type() != expected.type()) {
    return testing::AssertionFailure()
           << "is " << actual.size() << ' ' << cv::typeToString(actual.type()) << ", expected "
           << expected.size() << ' ' << cv::typeToString(expected.type());
  }
  for (int y = 0; y < actual.rows; ++y) {
    if (std::memcmp(actual.ptr(y), expected.ptr(y), actual.cols * actual.elemSize()) == 0) continue;
    // The rows are known to differ, so this scan stops inside the row without a bound check.
    int x = 0;
    while (std::memcmp(actual.ptr(y, x), expected.ptr(y, x), actual.elemSize()) == 0) ++x;
    const cv::Rect pixel(x, y, 1, 1);
    return testing::AssertionFailure()
           << "pixel " << pixel.tl() << " of " << actual.size() << " is " << actual(pixel)
           << ", expected " << expected(pixel);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult sameImage(const Nv21& actual, const Nv21& expected) {
  testing::AssertionResult luma = sameImage(actual.y, expected.y);
  return luma ? sameImage(actual.vu, expected.vu) << " (chroma)" : luma << " (luma)";
}

std::vector<uint8_t> bytesOutside(const cv::Mat& image, cv::Rect region) {
  std::vector<uint8_t> bytes;
  if (image.empty()) return bytes;
  // `next` is the first byte not yet passed, so one insert takes the right of a row, its padding
  // and the left of the following row. In a packed 4x2 byte image, region (1, 0, 2, 2) yields
  // bytes 0, then 3 and 4, then 7. The region must lie within the image.
  const uint8_t* next = image.data;
  for (int y = region.y; y < region.y + region.height; ++y) {
    const uint8_t* inside = image.ptr(y) + region.x * image.elemSize();
    bytes.insert(bytes.end(), next, inside);
    next = inside + region.width * image.elemSize();
  }
  bytes.insert(bytes.end(), next, image.ptr(image.rows - 1) + image.cols * image.elemSize());
  return bytes;
}

std::vector<uint8_t> bytesOutside(const Nv21& frame, cv::Rect region) {
  std::vector<uint8_t> bytes = bytesOutside(frame.y, region);
  const std::vector<uint8_t> chroma = bytesOutside(frame.vu, chromaRegion(region));
  bytes.insert(bytes.end(), chroma.begin(), chroma.end());
  return bytes;
}

}  // namespace mfnr::test
