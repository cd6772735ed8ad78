// Streams made by libzstd decode back to their input: levels from negative to
// 19 (raw, RLE and compressed blocks; raw, RLE, Huffman and treeless
// literals; predefined, RLE, FSE and repeated tables; repeat offsets), frames
// with and without checksum and content size, small windows, several frames,
// and mutated streams that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/ref/zstd_ref.h"

namespace {

using tl::test::zstd_binary_sample;
using tl::test::zstd_compress;
using tl::test::zstd_text_sample;
using tl::test::ZstdOptions;

std::vector<uint8_t> mixed_sample(size_t size) {
  std::vector<uint8_t> out = zstd_binary_sample(size / 2);
  const std::vector<uint8_t> text = zstd_text_sample(size - out.size());
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Decodes into a buffer with guard bytes on both sides and checks they survive.
void expect_decodes(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& plain, const std::string& what) {
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> buffer(plain.size() + 2 * kGuard, 0xA5);
  std::string error;
  ASSERT_TRUE(gc::decomp::zstd_decode(packed.data(), packed.size(), buffer.data() + kGuard, plain.size(), &error))
      << what << ": " << error;
  EXPECT_TRUE(plain.empty() || std::memcmp(buffer.data() + kGuard, plain.data(), plain.size()) == 0) << what;
  for (size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(buffer[i], 0xA5) << what;
    ASSERT_EQ(buffer[kGuard + plain.size() + i], 0xA5) << what;
  }
}

TEST(ZstdReference, LevelsAndSizes) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {'x'},
      zstd_text_sample(100),
      std::vector<uint8_t>(5000, 0),    // one RLE block
      zstd_binary_sample(40000, 3),
      mixed_sample(300000),
  };
  for (int level : {-50, -5, -1, 1, 3, 7, 12, 19}) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      ZstdOptions options;
      options.level = level;
      expect_decodes(zstd_compress(inputs[i], options), inputs[i],
                     "level " + std::to_string(level) + " input " + std::to_string(i));
    }
  }
}

TEST(ZstdReference, MultiMegabyte) {
  const std::vector<uint8_t> plain = mixed_sample(3 << 20);
  for (int level : {-3, 1, 6}) {
    ZstdOptions options;
    options.level = level;
    expect_decodes(zstd_compress(plain, options), plain, "level " + std::to_string(level));
  }
}

// Shapes that make the encoder pick the rarer encodings: incompressible
// stretches (raw blocks), long runs (RLE blocks, offset 1), short periods,
// a 12-letter alphabet (Huffman weights stored directly), literals that are
// all one byte (RLE literals), and copies with single bytes deleted (repeat
// offset "first minus one" after a match with no literals).
TEST(ZstdReference, SpecialShapes) {
  uint32_t x = 1;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  std::vector<uint8_t> plain;
  for (int i = 0; i < 400000; ++i) plain.push_back(static_cast<uint8_t>(next() >> 24));
  plain.insert(plain.end(), 300000, 0x5A);
  for (size_t period = 2; period <= 17; ++period)
    for (size_t i = 0; i < 3000; ++i) plain.push_back(static_cast<uint8_t>('a' + i % period));
  for (int i = 0; i < 60000; ++i) plain.push_back(static_cast<uint8_t>((next() >> 24) % 12));
  std::vector<uint8_t> block;
  for (int i = 0; i < 64; ++i) block.push_back(static_cast<uint8_t>(next() >> 24));
  for (int i = 0; i < 3000; ++i) {
    plain.insert(plain.end(), 1 + (next() >> 24) % 40, 'A');
    plain.insert(plain.end(), block.begin(), block.end());
  }
  std::vector<uint8_t> source;
  for (int i = 0; i < 300; ++i) source.push_back(static_cast<uint8_t>(next() >> 24));
  for (int i = 0; i < 1500; ++i) {
    const size_t cut = (next() >> 8) % source.size();
    plain.insert(plain.end(), source.begin(), source.begin() + static_cast<ptrdiff_t>(cut));
    plain.insert(plain.end(), source.begin() + static_cast<ptrdiff_t>(cut) + 1, source.end());
  }
  for (int level : {-1, 3, 19}) {
    ZstdOptions options;
    options.level = level;
    expect_decodes(zstd_compress(plain, options), plain, "level " + std::to_string(level));
  }
}

TEST(ZstdReference, FrameOptions) {
  const std::vector<uint8_t> plain = mixed_sample(200000);
  struct Case {
    bool checksum, content_size, streamed;
    size_t chunk;
    int window_log;
  } cases[] = {
      {true, true, false, 0, 0},    {false, false, false, 0, 0}, {true, false, true, 0, 0},
      {false, false, true, 7000, 0}, {false, true, false, 0, 10}, {true, false, true, 1000, 11},
  };
  for (const Case& c : cases) {
    ZstdOptions options;
    options.checksum = c.checksum;
    options.content_size = c.content_size;
    options.streamed = c.streamed;
    options.stream_chunk = c.chunk;
    options.window_log = c.window_log;
    for (int level : {1, 9}) {
      options.level = level;
      expect_decodes(zstd_compress(plain, options), plain,
                     "checksum " + std::to_string(c.checksum) + " size " + std::to_string(c.content_size) +
                         " chunk " + std::to_string(c.chunk) + " window " + std::to_string(c.window_log));
    }
  }
}

TEST(ZstdReference, SeveralFramesAndSkippable) {
  const std::vector<uint8_t> a = zstd_text_sample(70000, 1);
  const std::vector<uint8_t> b = zstd_binary_sample(90000, 2);
  const std::vector<uint8_t> empty;
  std::vector<uint8_t> packed;
  const uint8_t skippable[] = {0x5E, 0x2A, 0x4D, 0x18, 3, 0, 0, 0, 1, 2, 3};
  packed.insert(packed.end(), skippable, skippable + sizeof skippable);
  for (const auto* part : {&a, &empty, &b}) {
    const std::vector<uint8_t> frame = zstd_compress(*part, {});
    packed.insert(packed.end(), frame.begin(), frame.end());
  }
  packed.insert(packed.end(), skippable, skippable + sizeof skippable);
  std::vector<uint8_t> plain = a;
  plain.insert(plain.end(), b.begin(), b.end());
  expect_decodes(packed, plain, "frames");

  // The second frame cannot refer back into the first.
  ZstdOptions options;
  options.level = 5;
  std::vector<uint8_t> twice = zstd_compress(a, options);
  const std::vector<uint8_t> again = zstd_compress(a, options);
  twice.insert(twice.end(), again.begin(), again.end());
  std::vector<uint8_t> doubled = a;
  doubled.insert(doubled.end(), a.begin(), a.end());
  expect_decodes(twice, doubled, "same frame twice");
}

// Every single-byte change and cut of small streams either decodes or fails
// with one of the decoder's messages; sanitizer builds catch stray accesses.
TEST(ZstdReference, MutatedStreamsFailCleanly) {
  const std::vector<uint8_t> plain = mixed_sample(6000);
  std::vector<std::vector<uint8_t>> streams;
  for (int level : {-1, 3, 19}) {
    ZstdOptions options;
    options.level = level;
    options.checksum = level == 3;
    streams.push_back(zstd_compress(plain, options));
  }
  std::vector<uint8_t> out(plain.size());
  uint32_t x = 99;
  size_t failures = 0;
  for (const auto& stream : streams) {
    for (size_t cut = 0; cut < stream.size(); cut += 7) {
      std::string error;
      EXPECT_FALSE(gc::decomp::zstd_decode(stream.data(), cut, out.data(), out.size(), &error));
      EXPECT_TRUE(error == "zstd: corrupt data" || error == "zstd: stream shorter than expected") << error;
    }
    for (int round = 0; round < 1500; ++round) {
      std::vector<uint8_t> bad = stream;
      x = x * 1103515245u + 12345u;
      const size_t at = (x >> 8) % bad.size();
      bad[at] ^= static_cast<uint8_t>(1u << ((x >> 4) & 7));
      std::string error;
      if (!gc::decomp::zstd_decode(bad.data(), bad.size(), out.data(), out.size(), &error)) {
        ++failures;
        EXPECT_TRUE(error == "zstd: corrupt data" || error == "zstd: stream shorter than expected" ||
                    error == "zstd: bad frame magic" || error == "zstd: dictionaries not supported")
            << error;
      }
    }
  }
  EXPECT_GT(failures, 0u);
}

}  // namespace
