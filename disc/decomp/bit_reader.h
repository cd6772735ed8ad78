// LSB-first bit reader over an in-memory buffer: the first bit of each byte is
// its lowest, and fields are assembled from the low bits up (Deflate order, and
// the forward bit fields of Zstandard headers).
//
// The reader keeps a 64-bit buffer of pending bits. refill_fast() loads a whole
// little-endian word and tops the buffer up to at least 56 bits without a
// branch; it may only be used while fast_bytes() >= 8. refill() works anywhere:
// byte by byte, with zero bits once the input is used up. Bits past the end
// therefore read as zero; exhausted() tells whether every real input bit has
// been consumed, so a decoder can refuse to run on into the padding.
//
// Bits in the buffer above available() are either zero or the genuine next
// input bits (a fast refill loads more than it counts), so peek() must be
// masked to the width actually needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gc::decomp {

class LsbBitReader {
 public:
  LsbBitReader(const uint8_t* data, size_t size) : begin_(data), next_(data), end_(data + size) {}

  // Bytes not yet loaded into the bit buffer.
  size_t fast_bytes() const { return static_cast<size_t>(end_ - next_); }

  // Tops the buffer up to 56..63 bits. Requires fast_bytes() >= 8.
  void refill_fast() {
    uint64_t word;
    std::memcpy(&word, next_, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    bits_ |= word << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  // Tops the buffer up to 56..63 bits anywhere in the input; past the end the
  // added bits are zero.
  void refill() {
    if (fast_bytes() >= 8) {
      refill_fast();
      return;
    }
    while (count_ < 56) {
      uint64_t byte = 0;
      if (next_ < end_)
        byte = *next_++;
      else
        ++overread_;
      bits_ |= byte << count_;
      count_ += 8;
    }
  }

  // Number of valid bits in the buffer.
  unsigned available() const { return count_; }
  // The raw buffer; only the low available() bits are meaningful.
  uint64_t peek() const { return bits_; }
  // The next n (<= 56, <= available()) bits.
  uint32_t peek(unsigned n) const { return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1)); }
  void consume(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  // Takes n (<= 32) bits that are already in the buffer.
  uint32_t take(unsigned n) {
    const uint32_t v = peek(n);
    consume(n);
    return v;
  }
  // Reads n (<= 32) bits, refilling as needed.
  uint32_t read(unsigned n) {
    if (count_ < n) refill();
    return take(n);
  }

  // Drops the bits up to the next byte boundary.
  void align_to_byte() { consume(count_ & 7); }

  // Input bits consumed so far, counting the zero bits read past the end.
  uint64_t bits_consumed() const {
    return (static_cast<uint64_t>(next_ - begin_) + overread_) * 8 - count_;
  }
  // True once every real input bit has been consumed.
  bool exhausted() const { return next_ == end_ && overread_ * 8 >= count_; }

  // Byte offset of the next unconsumed bit; byte aligned readers only. May lie
  // beyond size() when zero padding has been consumed.
  uint64_t byte_position() const { return bits_consumed() / 8; }
  // Moves to byte `position` (<= size()), dropping any buffered bits.
  void seek_byte(size_t position) {
    next_ = begin_ + position;
    bits_ = 0;
    count_ = 0;
    overread_ = 0;
  }

  const uint8_t* data() const { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }

 protected:
  // (StreamBitReader, stream_bit_reader.h, tops the same buffer up from a source.)
  const uint8_t* begin_;
  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  uint64_t overread_ = 0;  // zero bytes fed in past the end
};

}  // namespace gc::decomp
