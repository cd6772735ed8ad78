// Backward bit reader for Zstandard's FSE and Huffman streams: the stream is
// read from its last byte towards its first, and the highest set bit of the
// last byte marks where the data starts. Bits past the first byte read as
// zero; callers check overflowed()/finished() once they are done.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "disc/bytes.h"
#include "disc/decomp/zstd_internal.h"

namespace gc::decomp::zstd {

class BackwardBitReader {
 public:
  BackwardBitReader(const uint8_t* begin, const uint8_t* end) : begin_(begin) {
    if (begin == end || end[-1] == 0) corrupt();
    const size_t size = static_cast<size_t>(end - begin);
    if (size >= 8) {
      ptr_ = end - 8;
      container_ = load_le64(ptr_);
      consumed_ = 0;
    } else {
      ptr_ = begin;
      container_ = 0;
      // Short stream: the missing high bytes count as already consumed.
      for (size_t i = 0; i < size; ++i) container_ |= static_cast<uint64_t>(begin[i]) << (8 * i);
      consumed_ = static_cast<unsigned>(64 - 8 * size);
    }
    // Skip the padding zeros and the marker bit itself.
    consumed_ += static_cast<unsigned>(std::countl_zero(end[-1])) + 1;
  }

  // The next n bits (0 <= n <= 56 after a reload) without consuming them.
  [[gnu::always_inline]] uint64_t peek(unsigned n) const { return (container_ << (consumed_ & 63)) >> 1 >> (63 - n); }
  // Same for 1 <= n, one shift less.
  [[gnu::always_inline]] uint64_t peek_nonzero(unsigned n) const { return (container_ << (consumed_ & 63)) >> (64 - n); }
  [[gnu::always_inline]] void skip(unsigned n) { consumed_ += n; }
  [[gnu::always_inline]] uint64_t read_nonzero(unsigned n) {
    uint64_t v = peek_nonzero(n);
    consumed_ += n;
    return v;
  }
  [[gnu::always_inline]] uint64_t read(unsigned n) {
    uint64_t v = peek(n);
    consumed_ += n;
    return v;
  }

  // Refills so that at least 56 bits are available, unless the start of the
  // stream is near.
  [[gnu::always_inline]] void reload() {
    const size_t avail = static_cast<size_t>(ptr_ - begin_);
    if (avail >= 8) {
      ptr_ -= consumed_ >> 3;
      consumed_ &= 7;
    } else {
      if (avail == 0) return;
      size_t bytes = consumed_ >> 3;
      if (bytes > avail) bytes = avail;
      ptr_ -= bytes;
      consumed_ -= static_cast<unsigned>(bytes * 8);
    }
    container_ = load_le64(ptr_);
  }

  bool overflowed() const { return ptr_ == begin_ && consumed_ > 64; }
  bool finished() const { return ptr_ == begin_ && consumed_ == 64; }

 private:
  const uint8_t* begin_;
  const uint8_t* ptr_;
  uint64_t container_;
  unsigned consumed_;
};

}  // namespace gc::decomp::zstd
