// SHA-1 (FIPS 180-4), fed incrementally, and the lower-case hex form of a
// digest. Disc images are identified by the SHA-1 of their whole contents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

using Sha1Digest = std::array<uint8_t, 20>;

class Sha1 {
 public:
  // Processes `count` whole 64-byte blocks into the five chaining words.
  using BlockFn = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

  Sha1();
  void update(const void* data, size_t length);
  // Pads and returns the digest; the context is not reused afterwards.
  Sha1Digest finish();

 private:
  BlockFn blocks_;
  uint32_t state_[5];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t total_ = 0;
};

// Lower-case hex text, high nibble first.
std::string to_hex(const uint8_t* bytes, size_t length);
std::string to_hex(const Sha1Digest& digest);

}  // namespace gc
