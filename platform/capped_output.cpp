/*
 * Keeps a program's output within a cap. add writes bytes straight through until head_size_ of
 * them are out, then passes the rest to keep_last, which holds the newest tail_size_ bytes in a
 * ring and counts what it pushes out. finish writes the line about dropped bytes, then the ring in
 * order, and frees it.
 */
#include "platform/capped_output.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// The last part is what a reader looks for after the first (why it ended),
// and it is held in memory until the end: at most 4 MiB of it.
constexpr uint64_t kLongestTail = uint64_t{4} << 20;

}  // namespace

CappedOutput::CappedOutput(uint64_t cap, WriteFn write)
    : write_(std::move(write)), tail_size_(std::min(cap / 2, kLongestTail)) {
  head_size_ = cap - tail_size_;
}

std::string CappedOutput::dropped_line(uint64_t dropped) {
  return "\n[... " + std::to_string(dropped) +
         " bytes of output left out here: the log keeps the first and the last part ...]\n";
}

void CappedOutput::add(const char* data, size_t size) {
  if (head_written_ < head_size_) {
    const size_t now = static_cast<size_t>(std::min<uint64_t>(size, head_size_ - head_written_));
    if (now > 0) write_(data, now);
    head_written_ += now;
    data += now;
    size -= now;
  }
  if (size > 0) keep_last(data, size);
}

void CappedOutput::keep_last(const char* data, size_t size) {
  // A cap of 0 or 1 gives no tail, so past the head every byte is only counted.
  if (tail_size_ == 0) {
    dropped_ += size;
    return;
  }
  const size_t capacity = static_cast<size_t>(tail_size_);
  if (ring_.empty()) ring_.resize(capacity);
  if (size >= capacity) {
    // Only the end of this piece stays; everything held so far goes.
    dropped_ += ring_count_ + (size - capacity);
    std::copy(data + (size - capacity), data + size, ring_.begin());
    ring_start_ = 0;
    ring_count_ = capacity;
    return;
  }
  // The oldest bytes make room: a ring of 4 holding 3, given 2 more, drops 1 and moves its start
  // on by 1.
  const size_t overflow = ring_count_ + size > capacity ? ring_count_ + size - capacity : 0;
  dropped_ += overflow;
  ring_start_ = (ring_start_ + overflow) % capacity;
  ring_count_ -= overflow;
  size_t at = (ring_start_ + ring_count_) % capacity;
  while (size > 0) {
    // Copies up to the ring's end, then wraps to its start.
    const size_t piece = std::min(size, capacity - at);
    std::copy(data, data + piece, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    data += piece;
    size -= piece;
    ring_count_ += piece;
    at = (at + piece) % capacity;
  }
}

void CappedOutput::finish() {
  if (dropped_ > 0) {
    const std::string line = dropped_line(dropped_);
    write_(line.data(), line.size());
  }
  const size_t capacity = ring_.size();
  if (ring_count_ > 0) {
    // The held bytes may wrap past the vector's end, so they go out in at most two writes.
    const size_t first = std::min(ring_count_, capacity - ring_start_);
    write_(ring_.data() + ring_start_, first);
    if (first < ring_count_) write_(ring_.data(), ring_count_ - first);
  }
  ring_count_ = 0;
  std::vector<char>().swap(ring_);
}

}  // namespace platform
