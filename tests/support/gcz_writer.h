// Writes GCZ images: header, block pointers, Adler-32 checksums, then each
// block zlib-compressed, or stored as is (bit 63 of its pointer) when that is
// not smaller or when asked to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/image_source.h"

namespace tl::test {

struct GczOptions {
  uint32_t block_size = 0x4000;
  int level = 6;
  // Blocks to store uncompressed whatever their contents.
  std::function<bool(uint32_t block)> force_stored;
};

// The last block holds only the image's remaining bytes, so it is shorter
// than the block size when the image size is not a multiple of it.
std::vector<uint8_t> gcz_bytes(const std::vector<uint8_t>& image, const GczOptions& options = {});
bool write_gcz(ImageSource& image, const std::string& utf8_path, const GczOptions& options = {});
bool write_gcz(const std::vector<uint8_t>& image, const std::string& utf8_path, const GczOptions& options = {});

}  // namespace tl::test
