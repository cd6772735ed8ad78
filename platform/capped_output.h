// The output of one started program as its log keeps it: everything up to a
// cap; past the cap the first part, one line saying how much was left out,
// and the last part. A program that prints without end fills no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// 64 MiB per program and run.
constexpr uint64_t kJobLogCap = uint64_t{64} << 20;

class CappedOutput {
 public:
  // Writes go to `write` (errors are the caller's to ignore or note). Of an
  // output longer than `cap`, the first cap - tail_size() bytes are written
  // as they come and the last tail_size() bytes at finish().
  using WriteFn = std::function<void(const char* data, size_t size)>;
  CappedOutput(uint64_t cap, WriteFn write);

  void add(const char* data, size_t size);
  // Writes the kept last part, after the line about what was left out.
  // Call once, when the program's output has ended.
  void finish();

  uint64_t tail_size() const { return tail_size_; }
  uint64_t dropped() const { return dropped_; }

  // The line between the two parts.
  static std::string dropped_line(uint64_t dropped);

 private:
  void keep_last(const char* data, size_t size);

  WriteFn write_;
  uint64_t head_size_;
  uint64_t tail_size_;
  uint64_t head_written_ = 0;
  uint64_t dropped_ = 0;
  // The last part, a ring of tail_size_ bytes made when first needed.
  std::vector<char> ring_;
  size_t ring_start_ = 0;
  size_t ring_count_ = 0;
};

}  // namespace platform
