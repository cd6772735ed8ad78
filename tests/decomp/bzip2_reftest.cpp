// bzip2 streams made by libbz2 decode back to their input: every block size
// level, several blocks per stream, runs long enough for the initial run
// encoding, and two streams one after another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/bzip2_ref.h"

namespace {

using tl::test::libbz2_compress;

// Words, zero runs of every length around the run-length thresholds, random
// bytes (all 256 values) and structured binary words.
std::vector<uint8_t> mixed_bytes(size_t size, uint32_t seed) {
  static const char* const words[] = {"gallant ", "gus ", "far ", "quest ", "lantern ", "tin ", "the ", "disc\n"};
  std::vector<uint8_t> out;
  uint32_t state = seed;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  while (out.size() < size) {
    const uint32_t kind = next() >> 30;
    if (kind == 0) {
      for (int n = 0; n < 100; ++n) {
        const char* w = words[(next() >> 16) % 8];
        out.insert(out.end(), w, w + std::strlen(w));
      }
    } else if (kind == 1) {
      // Run lengths 1-300 cover 4 + count up to and past 255.
      out.insert(out.end(), 1 + (next() >> 16) % 300, static_cast<uint8_t>(next() >> 24));
    } else if (kind == 2) {
      const std::vector<uint8_t> random = tl::test::pattern_bytes(1 + (next() >> 20), next());
      out.insert(out.end(), random.begin(), random.end());
    } else {
      for (int n = 0; n < 200; ++n) {
        const uint32_t word = ((next() >> 28) << 26) | (next() >> 16 & 0xFFFC);
        for (int b = 3; b >= 0; --b) out.push_back(static_cast<uint8_t>(word >> (8 * b)));
      }
    }
  }
  out.resize(size);
  return out;
}

void expect_decodes(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& plain, const std::string& what) {
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> buffer(plain.size() + kGuard, 0xA5);
  std::string error;
  ASSERT_TRUE(gc::decomp::bzip2_decode(packed.data(), packed.size(), buffer.data(), plain.size(), &error))
      << what << ": " << error;
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin())) << what;
  for (size_t i = plain.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << what << " wrote past the end";
}

TEST(Bzip2Reference, EveryLevelWithSeveralBlocks) {
  // 250,000 bytes make three blocks at level 1 and one at level 9.
  const std::vector<uint8_t> plain = mixed_bytes(250000, 1);
  for (int level = 1; level <= 9; ++level)
    expect_decodes(libbz2_compress(plain.data(), plain.size(), level), plain, "level " + std::to_string(level));
}

TEST(Bzip2Reference, FullSizeBlocksAndUniformData) {
  // Two full 900,000-byte blocks; then one byte value only (the smallest
  // alphabet) and every byte value in turn.
  const std::vector<uint8_t> plain = mixed_bytes(1900000, 2);
  expect_decodes(libbz2_compress(plain.data(), plain.size(), 9), plain, "level 9");
  const std::vector<uint8_t> same(100000, 'x');
  expect_decodes(libbz2_compress(same.data(), same.size(), 1), same, "one value");
  std::vector<uint8_t> ramp(70000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7 + i / 256);
  expect_decodes(libbz2_compress(ramp.data(), ramp.size(), 2), ramp, "ramp");
}

TEST(Bzip2Reference, TwoStreams) {
  const std::vector<uint8_t> a = mixed_bytes(150000, 3);
  const std::vector<uint8_t> b = mixed_bytes(60000, 4);
  std::vector<uint8_t> packed = libbz2_compress(a.data(), a.size(), 1);
  const std::vector<uint8_t> second = libbz2_compress(b.data(), b.size(), 5);
  packed.insert(packed.end(), second.begin(), second.end());
  std::vector<uint8_t> plain = a;
  plain.insert(plain.end(), b.begin(), b.end());
  expect_decodes(packed, plain, "both streams");
  // When the first stream fills the output, the second is not looked at.
  expect_decodes(packed, a, "first stream only");
}

}  // namespace
