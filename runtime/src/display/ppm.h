// A picture as a binary PPM (P6) file, written beside and renamed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ggfq {

// `rgb` holds width * height pixels of three bytes each. False with `error`.
bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, std::string& error);

}  // namespace ggfq
