// BT.601 studio range in 8.8 fixed point: the usual 1.164, 1.596, 0.392,
// 0.813 and 2.017 times 256.
#include "runtime/src/display/ycbcr.h"

#include <cstddef>

namespace ggfq {

namespace {

uint32_t clamp8(int v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }

}  // namespace

uint32_t ycbcr_to_rgb(uint8_t y, uint8_t cb, uint8_t cr) {
  int c = (int(y) - 16) * 298 + 128;  // + 128 rounds the >> 8 below
  int d = int(cb) - 128, e = int(cr) - 128;
  uint32_t r = clamp8((c + 409 * e) >> 8);
  uint32_t g = clamp8((c - 100 * d - 208 * e) >> 8);
  uint32_t b = clamp8((c + 516 * d) >> 8);
  return (r << 16) | (g << 8) | b;
}

void convert_xfb(const uint8_t* xfb, int height, uint32_t* rgb) {
  for (int line = 0; line < height; line++) {
    const uint8_t* p = xfb + std::size_t(line) * kXfbStride;
    uint32_t* out = rgb + std::size_t(line) * kXfbWidth;
    for (int x = 0; x < kXfbWidth; x += 2, p += 4) {
      out[x] = ycbcr_to_rgb(p[0], p[1], p[3]);
      out[x + 1] = ycbcr_to_rgb(p[2], p[1], p[3]);
    }
  }
}

}  // namespace ggfq
