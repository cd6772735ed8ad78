// The external framebuffer's pixels to RGB: pairs of pixels stored as
// Y0 Cb Y1 Cr, BT.601 studio range (Y 16-235, Cb/Cr 16-240 around 128).
#pragma once

#include <cstdint>

namespace ggfq {

constexpr int kXfbWidth = 640;
constexpr uint32_t kXfbStride = kXfbWidth * 2;  // bytes a line

// 0x00RRGGBB of one pixel.
uint32_t ycbcr_to_rgb(uint8_t y, uint8_t cb, uint8_t cr);

// `height` lines of 640 pixels from `xfb` into `rgb` (640 * height words).
void convert_xfb(const uint8_t* xfb, int height, uint32_t* rgb);

}  // namespace ggfq
