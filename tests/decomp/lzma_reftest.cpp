// Raw LZMA and LZMA2 streams made by liblzma decode back to their input:
// several lc/lp/pb and dictionary sizes, compressed and stored LZMA2 chunks,
// and chunk sequences with dictionary resets in the middle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/lzma_ref.h"

namespace {

using tl::test::LzmaOptions;

// Text-like words, structured big-endian words, zero runs and random bytes,
// so literals, matched literals, short reps and long matches all occur.
std::vector<uint8_t> mixed_bytes(size_t size, uint32_t seed) {
  static const char* const words[] = {"gallant ", "gus ", "far ", "quest ", "lantern ", "tin ",
                                      "the ",     "disc\n", "of ", "and ",   "a ",       "blob "};
  std::vector<uint8_t> out;
  uint32_t state = seed;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  while (out.size() < size) {
    const uint32_t kind = next() >> 30;
    const size_t length = 200 + (next() >> 20);
    if (kind == 0) {
      for (size_t n = 0; n < length / 5; ++n) {
        const char* w = words[(next() >> 16) % 12];
        out.insert(out.end(), w, w + std::strlen(w));
      }
    } else if (kind == 1) {
      for (size_t n = 0; n < length / 4; ++n) {
        const uint32_t word = ((next() >> 28) << 26) | ((next() >> 24) % 8 << 21) | (next() >> 20 & 0xFFFC);
        for (int b = 3; b >= 0; --b) out.push_back(static_cast<uint8_t>(word >> (8 * b)));
      }
    } else if (kind == 2) {
      out.insert(out.end(), length, static_cast<uint8_t>(next() >> 28));
    } else {
      const std::vector<uint8_t> random = tl::test::pattern_bytes(length, next());
      out.insert(out.end(), random.begin(), random.end());
    }
  }
  out.resize(size);
  return out;
}

// Decodes into a buffer with guard bytes after it and checks they survive.
template <typename Decode>
void expect_decodes(const std::vector<uint8_t>& plain, Decode decode, const std::string& what) {
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> buffer(plain.size() + kGuard, 0xA5);
  std::string error;
  ASSERT_TRUE(decode(buffer.data(), plain.size(), &error)) << what << ": " << error;
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin())) << what;
  for (size_t i = plain.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << what << " wrote past the end";
}

TEST(LzmaReference, PropertiesAndDictionarySizes) {
  const std::vector<uint8_t> plain = mixed_bytes(300000, 1);
  struct Case {
    uint32_t lc, lp, pb, dict_size, preset;
  };
  const Case cases[] = {{3, 0, 2, 1u << 20, 6}, {0, 0, 0, 4096, 1}, {4, 0, 4, 1u << 16, 9},
                        {0, 4, 0, 1u << 16, 6}, {1, 2, 1, 8192, 3},  {2, 2, 3, 1u << 24, 0}};
  for (const Case& c : cases) {
    LzmaOptions options;
    options.lc = c.lc;
    options.lp = c.lp;
    options.pb = c.pb;
    options.dict_size = c.dict_size;
    options.preset = c.preset;
    uint8_t props[5];
    const std::vector<uint8_t> packed = tl::test::liblzma_lzma1(plain.data(), plain.size(), options, props);
    const std::string what = "lc " + std::to_string(c.lc) + " lp " + std::to_string(c.lp) + " pb " +
                             std::to_string(c.pb) + " dict " + std::to_string(c.dict_size);
    expect_decodes(
        plain,
        [&](uint8_t* dst, size_t n, std::string* error) {
          return gc::decomp::lzma_decode(props, packed.data(), packed.size(), dst, n, error);
        },
        what);
  }
}

TEST(LzmaReference, StopsAtOutputSizeAndReportsEarlyEndMarker) {
  const std::vector<uint8_t> plain = mixed_bytes(50000, 2);
  uint8_t props[5];
  const std::vector<uint8_t> packed = tl::test::liblzma_lzma1(plain.data(), plain.size(), LzmaOptions{}, props);

  // A prefix: decoding stops once the buffer is full, even inside a match.
  for (size_t n : {size_t{0}, size_t{1}, size_t{12345}, plain.size() - 1}) {
    std::vector<uint8_t> out(n);
    std::string error;
    ASSERT_TRUE(gc::decomp::lzma_decode(props, packed.data(), packed.size(), out.data(), n, &error)) << error;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << n;
  }

  // liblzma's end marker arrives before a larger buffer is full.
  std::vector<uint8_t> out(plain.size() + 1);
  std::string error;
  EXPECT_FALSE(gc::decomp::lzma_decode(props, packed.data(), packed.size(), out.data(), out.size(), &error));
  EXPECT_EQ(error, "lzma: stream shorter than expected");

  // Cut short: the range coder runs out of input.
  EXPECT_FALSE(gc::decomp::lzma_decode(props, packed.data(), packed.size() / 2, out.data(), plain.size(), &error));
  EXPECT_EQ(error, "lzma: corrupt data");
}

TEST(Lzma2Reference, CompressedAndStoredChunks) {
  // A few MiB of mixed data give many LZMA chunks (at most 64 KiB packed
  // each) with state resets; the random stretch becomes stored chunks.
  std::vector<uint8_t> plain = mixed_bytes(1500000, 3);
  const std::vector<uint8_t> random = tl::test::pattern_bytes(200000, 9);
  plain.insert(plain.begin() + 700000, random.begin(), random.end());
  struct Case {
    uint32_t preset, lp, pb;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{6, 0, 2}}) {
    LzmaOptions options;
    options.preset = c.preset;
    options.pb = c.pb;
    options.lp = c.lp;
    options.dict_size = 1u << 22;
    uint8_t dictionary_byte = 0;
    const std::vector<uint8_t> packed =
        tl::test::liblzma_lzma2(plain.data(), plain.size(), options, &dictionary_byte);
    bool stored = false;  // does the stream hold a stored chunk at all?
    for (size_t at = 0; at < packed.size() && packed[at] != 0;) {
      const unsigned control = packed[at];
      if (control < 0x80) {
        stored = true;
        at += 3 + ((packed[at + 1] << 8) | packed[at + 2]) + 1;
      } else {
        at += (control >= 0xC0 ? 6 : 5) + ((packed[at + 3] << 8) | packed[at + 4]) + 1;
      }
    }
    EXPECT_TRUE(stored);
    expect_decodes(
        plain,
        [&](uint8_t* dst, size_t n, std::string* error) {
          return gc::decomp::lzma2_decode(dictionary_byte, packed.data(), packed.size(), dst, n, error);
        },
        "preset " + std::to_string(c.preset));
  }
}

TEST(Lzma2Reference, DictionaryResetMidStream) {
  // Two streams joined (the first without its end byte): the second starts
  // with a dictionary reset, so its matches and position contexts restart
  // there. An odd first length checks the position bits count from the reset.
  const std::vector<uint8_t> first = mixed_bytes(70001, 4);
  const std::vector<uint8_t> second = mixed_bytes(90000, 5);
  LzmaOptions options;
  options.lp = 1;
  options.pb = 3;
  uint8_t dictionary_byte = 0;
  std::vector<uint8_t> packed = tl::test::liblzma_lzma2(first.data(), first.size(), options, &dictionary_byte);
  ASSERT_EQ(packed.back(), 0);
  packed.pop_back();
  const std::vector<uint8_t> tail = tl::test::liblzma_lzma2(second.data(), second.size(), options, &dictionary_byte);
  ASSERT_TRUE(tail[0] == 1 || tail[0] >= 0xE0);
  packed.insert(packed.end(), tail.begin(), tail.end());

  std::vector<uint8_t> plain = first;
  plain.insert(plain.end(), second.begin(), second.end());
  expect_decodes(
      plain,
      [&](uint8_t* dst, size_t n, std::string* error) {
        return gc::decomp::lzma2_decode(dictionary_byte, packed.data(), packed.size(), dst, n, error);
      },
      "joined streams");

  // Without the end chunk, the output fills in an LZMA chunk and decoding ends.
  packed.pop_back();
  expect_decodes(
      plain,
      [&](uint8_t* dst, size_t n, std::string* error) {
        return gc::decomp::lzma2_decode(dictionary_byte, packed.data(), packed.size(), dst, n, error);
      },
      "no end chunk");

  // A buffer one byte short leaves the last chunk no room.
  std::vector<uint8_t> out(plain.size() - 1);
  std::string error;
  EXPECT_FALSE(
      gc::decomp::lzma2_decode(dictionary_byte, packed.data(), packed.size(), out.data(), out.size(), &error));
  EXPECT_EQ(error, "lzma2: corrupt data");
}

}  // namespace
