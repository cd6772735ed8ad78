// A job's log past its cap: the first part as written, one line about what
// was left out, the last part; whatever the pieces the output arrives in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/capped_output.h"

namespace {

using platform::CappedOutput;

std::string numbered(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ",";
  text.resize(size);
  return text;
}

std::string capped(const std::string& output, uint64_t cap, size_t piece) {
  std::string log;
  CappedOutput out(cap, [&](const char* data, size_t size) { log.append(data, size); });
  for (size_t at = 0; at < output.size(); at += piece) out.add(output.data() + at, std::min(piece, output.size() - at));
  out.finish();
  return log;
}

TEST(CappedLog, KeepsTheFirstAndTheLastPartWithALineBetween) {
  struct Case {
    size_t size;
    uint64_t cap;
  } cases[] = {
      {0, 1000}, {999, 1000}, {1000, 1000}, {1001, 1000}, {5000, 1000}, {100000, 1000}, {7, 1}, {10, 0},
      // A cap above twice the longest kept tail (4 MiB): the tail stays 4 MiB.
      {(9u << 20) + 3, 9u << 20},
  };
  for (const Case& c : cases) {
    const std::string output = numbered(c.size);
    const uint64_t tail = std::min<uint64_t>(c.cap / 2, uint64_t{4} << 20);
    std::string expected = output;
    if (c.size > c.cap) {
      expected = output.substr(0, c.cap - tail) + CappedOutput::dropped_line(c.size - c.cap) +
                 output.substr(c.size - tail);
    }
    // One byte at a time, odd pieces that wrap the kept tail, the whole at once.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{333}, c.size == 0 ? size_t{1} : c.size}) {
      // Tiny pieces of a large output are slow (most of a minute under wine)
      // and wrap the kept tail no differently from the small cases.
      if (piece < 333 && c.size > 200000) continue;
      SCOPED_TRACE("size " + std::to_string(c.size) + ", cap " + std::to_string(c.cap) + ", pieces of " +
                   std::to_string(piece));
      const std::string log = capped(output, c.cap, piece);
      ASSERT_EQ(log.size(), expected.size());
      EXPECT_TRUE(log == expected);
    }
  }
}

}  // namespace
