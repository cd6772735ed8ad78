#include "disc/junk.h"

#include <algorithm>
#include <cstring>

#include "disc/bytes.h"

namespace gc {

void JunkGenerator::seed(const uint8_t* seed_bytes) {
  for (size_t i = 0; i < 17; ++i) words_[i] = load_be32(seed_bytes + 4 * i);
  for (size_t i = 17; i < kWords; ++i)
    words_[i] = (words_[i - 17] << 23) ^ (words_[i - 16] >> 9) ^ words_[i - 1];
  // Bits 16-23 take bits 18-25, then each word is byte-swapped: on our
  // little-endian hosts memory order is then the output order (and the XORs
  // of the advance commute with the swap).
  for (uint32_t& word : words_) word = __builtin_bswap32((word & 0xFF00FFFFu) | ((word >> 2) & 0x00FF0000u));
  for (int i = 0; i < 4; ++i) advance();
  position_ = 0;
}

void JunkGenerator::advance() {
  for (size_t i = 0; i < 32; ++i) words_[i] ^= words_[i + kWords - 32];
  for (size_t i = 32; i < kWords; ++i) words_[i] ^= words_[i - 32];
}

void JunkGenerator::skip(uint64_t count) {
  count += position_;
  while (count >= kBufferBytes) {
    advance();
    count -= kBufferBytes;
  }
  position_ = static_cast<size_t>(count);
}

void JunkGenerator::generate(uint8_t* out, size_t length) {
  const uint8_t* buffer = reinterpret_cast<const uint8_t*>(words_);
  while (length > 0) {
    if (position_ == kBufferBytes) {
      advance();
      position_ = 0;
    }
    const size_t n = std::min(length, kBufferBytes - position_);
    std::memcpy(out, buffer + position_, n);
    out += n;
    length -= n;
    position_ += n;
  }
}

void generate_junk(const uint8_t* seed_bytes, uint64_t disc_offset, uint8_t* out, size_t length) {
  JunkGenerator generator;
  generator.seed(seed_bytes);
  generator.skip(disc_offset % JunkGenerator::kBlockSize);
  generator.generate(out, length);
}

}  // namespace gc
