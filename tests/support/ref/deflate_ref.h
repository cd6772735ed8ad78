// Deflate streams made by zlib, the independent encoder the decoder is
// checked and benchmarked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl::test {

enum class DeflateWrapper { Raw, Zlib };

// Compresses `data` with zlib at `level` (0-9) and the given zlib strategy
// (Z_DEFAULT_STRATEGY = 0, Z_FILTERED = 1, Z_HUFFMAN_ONLY = 2, Z_RLE = 3,
// Z_FIXED = 4).
std::vector<uint8_t> zlib_deflate(const uint8_t* data, size_t size, int level, DeflateWrapper wrapper,
                                  int strategy = 0);
inline std::vector<uint8_t> zlib_deflate(const std::vector<uint8_t>& data, int level, DeflateWrapper wrapper,
                                         int strategy = 0) {
  return zlib_deflate(data.data(), data.size(), level, wrapper, strategy);
}

}  // namespace tl::test
