// Writes CISO images: a 32 KiB header with the block map, then the present
// blocks in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/image_source.h"

namespace tl::test {

struct CisoOptions {
  uint32_t block_size = 0x8000;
  // All-zero blocks are left out of the file (map byte 0). The last block of
  // the image is always kept, so the reader derives the same image size.
  bool omit_zero_blocks = true;
  // Cut the trailing zero bytes of the last stored block from the file (the
  // reader supplies them as zeros).
  bool short_last_block = false;
};

// The image size must be a whole number of blocks (or the full disc size
// with large blocks), otherwise the CISO image presents a different size.
std::vector<uint8_t> ciso_bytes(const std::vector<uint8_t>& image, const CisoOptions& options = {});
bool write_ciso(ImageSource& image, const std::string& utf8_path, const CisoOptions& options = {});
bool write_ciso(const std::vector<uint8_t>& image, const std::string& utf8_path, const CisoOptions& options = {});

}  // namespace tl::test
