// LSB-first bit reader over input that arrives in pieces (the streaming
// Deflate decoder): LsbBitReader (bit_reader.h) over a buffer that
// StreamInput tops up from a source when it runs low. Bits past the end of
// the whole input read as zero.
//
// The buffer keeps 8 bytes before the read position when it is topped up, so
// that the bytes already taken into the bit buffer can be given back
// (rewind_to_byte), as a stored block needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "disc/decomp/bit_reader.h"

namespace gc::decomp {

// Fills `buffer` with up to `capacity` bytes of input and returns how many;
// 0 means the input has ended.
using InputSource = std::function<size_t(uint8_t* buffer, size_t capacity)>;

class StreamInput {
 public:
  static constexpr size_t kCapacity = size_t{256} << 10;
  static constexpr size_t kLookbehind = 8;

  explicit StreamInput(const InputSource& source) : source_(source), buffer_(new uint8_t[kCapacity]) {}

  const uint8_t* data() const { return buffer_.get(); }
  bool finished() const { return finished_; }

  // Moves [next - 8, end) to the front of the buffer and reads more after
  // it, until at least `wanted` bytes follow `next` or the input has ended.
  void top_up(const uint8_t*& next, const uint8_t*& end, size_t wanted) {
    uint8_t* const base = buffer_.get();
    const size_t behind = static_cast<size_t>(next - base) < kLookbehind ? static_cast<size_t>(next - base) : kLookbehind;
    const uint8_t* keep = next - behind;
    const size_t kept = static_cast<size_t>(end - keep);
    if (keep != base) std::memmove(base, keep, kept);
    size_t size = kept;
    while (!finished_ && size - behind < wanted && size < kCapacity) {
      const size_t got = source_(base + size, kCapacity - size);
      if (got == 0) finished_ = true;
      size += got;
    }
    next = base + behind;
    end = base + size;
  }

 private:
  const InputSource& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  bool finished_ = false;
};

// The bit buffer and its fast refill are LsbBitReader's; what differs is
// where the bytes come from once the buffer runs low.
class StreamBitReader : public LsbBitReader {
 public:
  explicit StreamBitReader(StreamInput& input) : LsbBitReader(input.data(), 0), input_(&input) {}

  void refill() {
    if (fast_bytes() < kTopUpBelow && !input_->finished()) input_->top_up(next_, end_, kTopUpBelow);
    LsbBitReader::refill();
  }
  uint32_t read(unsigned n) {
    if (count_ < n) refill();
    return take(n);
  }

  bool exhausted() const { return input_->finished() && LsbBitReader::exhausted(); }

  // At a byte boundary: gives the buffered bytes back to the input, so that
  // the next bytes can be taken as they are. False when the position lies
  // in the zero padding past the end of the input.
  bool rewind_to_byte() {
    const unsigned buffered = count_ / 8;
    if (overread_ > buffered) return false;
    next_ -= buffered - overread_;
    bits_ = 0;
    count_ = 0;
    overread_ = 0;
    return true;
  }

  // `wanted` (at most 64 KiB) raw bytes at the read position, after
  // rewind_to_byte; `got` is smaller only where the input ends first.
  const uint8_t* raw_bytes(size_t wanted, size_t& got) {
    if (fast_bytes() < wanted && !input_->finished()) input_->top_up(next_, end_, wanted);
    got = fast_bytes() < wanted ? fast_bytes() : wanted;
    const uint8_t* at = next_;
    next_ += got;
    return at;
  }

 private:
  static constexpr size_t kTopUpBelow = 4096;

  StreamInput* input_;
};

}  // namespace gc::decomp
