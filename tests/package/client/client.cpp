/*
 * Exits with 0 when a uniform grey burst stays grey at full confidence.
 */
#include "camera_service.h"

int main() {
  const std::vector<Frame> greyBurst(3, Frame(320 * 240 * 3 / 2, 100));
  const Photo photo = takePhoto(greyBurst, 320, 240);
  return photo.confidence == 1.0f && photo.pixels[120 * 320 + 160] == 100 ? 0 : 1;
}
