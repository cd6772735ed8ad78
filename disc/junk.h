// The pseudo-random filler ("junk") that GameCube discs carry in unused areas.
// It is a lagged Fibonacci generator over 521 words, seeded from 68 bytes; the
// stream restarts at every 0x8000-byte block of the disc, so RVZ stores a junk
// run as its seed and regenerates the bytes when reading.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gc {

class JunkGenerator {
 public:
  static constexpr size_t kSeedBytes = 68;       // 17 big-endian words
  static constexpr size_t kBufferBytes = 2084;   // 521 words per refill
  static constexpr uint64_t kBlockSize = 0x8000;  // the stream restarts per block

  // Expands the seed and puts the stream at byte 0.
  void seed(const uint8_t* seed_bytes);
  // Moves forward `count` bytes of the stream.
  void skip(uint64_t count);
  // Produces the next `length` bytes of the stream.
  void generate(uint8_t* out, size_t length);

 private:
  void advance();

  static constexpr size_t kWords = 521;
  uint32_t words_[kWords] = {};  // kept in output byte order
  size_t position_ = 0;          // next byte of the buffer to hand out
};

// `length` bytes of junk for the disc bytes starting at `disc_offset`, when the
// stream seeded by `seed_bytes` begins at the block containing that offset.
void generate_junk(const uint8_t* seed_bytes, uint64_t disc_offset, uint8_t* out, size_t length);

}  // namespace gc
