// SHA-256 (FIPS 180-4), fed incrementally; the toolchain archive is checked
// against it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace builder {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  // Processes `count` whole 64-byte blocks into the eight chaining words.
  using BlockFn = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);

  Sha256();
  void update(const void* data, size_t length);
  // Pads and returns the digest; the context is not reused afterwards.
  Sha256Digest finish();

 private:
  BlockFn blocks_;
  uint32_t h_[8];
  uint8_t block_[64];
  size_t used_ = 0;
  uint64_t total_ = 0;
};

// The digest of a whole file as 64 lowercase hex digits; "" when the file
// cannot be opened or read to its end.
std::string sha256_file_hex(const std::string& path);
// The same, with "cannot read PATH" in `error` when the result is "".
std::string sha256_file_hex(const std::string& path, std::string& error);

}  // namespace builder
