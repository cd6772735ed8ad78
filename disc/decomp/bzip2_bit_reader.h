// Most-significant-bit-first reader over an in-memory buffer, as bzip2 packs
// its bits. Reads past the end give zero bits; callers check overrun() at
// points where the stream must still be inside the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/bytes.h"

namespace gc::decomp::bzip2 {

class MsbBitReader {
 public:
  MsbBitReader(const uint8_t* data, size_t size) : begin_(data), p_(data), end_(data + size) {}

  // Afterwards at least 56 bits are buffered.
  inline void refill() {
    if (end_ - p_ >= 8) {
      bits_ |= load_be64(p_) >> count_;
      p_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      uint64_t byte = 0;
      if (p_ < end_) {
        byte = *p_++;
      } else {
        ++padding_;
      }
      bits_ |= byte << (56 - count_);
      count_ += 8;
    }
  }

  // The next n bits (1..32) without consuming them; needs a refill first.
  inline uint32_t peek(unsigned n) const { return static_cast<uint32_t>(bits_ >> (64 - n)); }
  inline void consume(unsigned n) {
    bits_ <<= n;
    count_ -= n;
  }
  inline uint32_t get(unsigned n) {
    if (count_ < n) refill();
    const uint32_t v = peek(n);
    consume(n);
    return v;
  }
  inline uint64_t buffered() const { return bits_; }

  // Skips to the next whole byte.
  void align() { consume(count_ & 7); }

  // Bits consumed so far, including any read past the end.
  uint64_t position() const { return (static_cast<uint64_t>(p_ - begin_) + padding_) * 8 - count_; }
  uint64_t size_bits() const { return static_cast<uint64_t>(end_ - begin_) * 8; }
  bool overrun() const { return position() > size_bits(); }

 private:
  const uint8_t* begin_;
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  size_t padding_ = 0;
};

}  // namespace gc::decomp::bzip2
