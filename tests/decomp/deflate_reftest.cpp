// Streams made by zlib decode back to their input: every level (stored, fixed
// and dynamic blocks), raw and zlib-wrapped, with long matches and distances
// up to 32 KiB.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/deflate_ref.h"

namespace {

using tl::test::DeflateWrapper;
using tl::test::zlib_deflate;

// Word soup: short and medium matches at many distances.
std::vector<uint8_t> text_bytes(size_t size) {
  static const char* const words[] = {"gallant ", "gus ", "far ", "quest ", "lantern ", "tin ", "the ",
                                      "disc\n",   "of ",  "and ", "a ",     "blob ",    "zlib "};
  std::vector<uint8_t> out;
  uint32_t state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* w = words[(state >> 16) % 13];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

// Everything the decoder's match copy distinguishes: runs (distance 1), short
// periods (2-7), random data repeated 32 KiB later, and incompressible bytes.
std::vector<uint8_t> mixed_bytes() {
  std::vector<uint8_t> out(5000, 0);
  for (size_t period = 2; period <= 9; ++period)
    for (size_t i = 0; i < 700; ++i) out.push_back(static_cast<uint8_t>('a' + i % period));
  const std::vector<uint8_t> random = tl::test::pattern_bytes(40000, 7);
  out.insert(out.end(), random.begin(), random.end());
  out.insert(out.end(), random.begin(), random.begin() + 8000);  // distance 40000: too far, literals
  const size_t far = out.size() - 32768;
  for (size_t i = 0; i < 3000; ++i) out.push_back(out[far + i]);  // distance exactly 32 KiB
  const std::vector<uint8_t> text = text_bytes(60000);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), 700, 0xFF);
  return out;
}

// Decodes into a buffer with guard bytes on both sides and checks they survive.
void expect_decodes(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& plain, bool zlib,
                    const std::string& what) {
  constexpr size_t kGuard = 64;
  std::vector<uint8_t> buffer(plain.size() + 2 * kGuard, 0xA5);
  std::string error;
  ASSERT_TRUE(gc::decomp::deflate_decode(packed.data(), packed.size(), buffer.data() + kGuard, plain.size(), zlib,
                                         &error))
      << what << ": " << error;
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin() + kGuard)) << what;
  for (size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(buffer[i], 0xA5) << what;
    ASSERT_EQ(buffer[kGuard + plain.size() + i], 0xA5) << what;
  }
}

TEST(DeflateReference, EveryLevelRawAndZlib) {
  const std::vector<uint8_t> inputs[] = {{}, {'x'}, mixed_bytes(), text_bytes(300000)};
  for (const auto& plain : inputs) {
    for (int level = 0; level <= 9; ++level) {
      for (bool zlib : {false, true}) {
        const auto packed = zlib_deflate(plain, level, zlib ? DeflateWrapper::Zlib : DeflateWrapper::Raw);
        expect_decodes(packed, plain, zlib,
                       "size " + std::to_string(plain.size()) + " level " + std::to_string(level) +
                           (zlib ? " zlib" : " raw"));
      }
    }
  }
}

TEST(DeflateReference, Strategies) {
  const std::vector<uint8_t> plain = mixed_bytes();
  for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    const auto packed = zlib_deflate(plain, 6, DeflateWrapper::Raw, strategy);
    expect_decodes(packed, plain, false, "strategy " + std::to_string(strategy));
  }
}

// Output exactly as long as the stream: one byte less overflows, one byte
// more is short. Also at sizes where the fast path hands over to the careful
// one at different points.
TEST(DeflateReference, OutputSizeMustMatch) {
  for (size_t size : {size_t{1}, size_t{100}, size_t{319}, size_t{4096}, size_t{100000}}) {
    const std::vector<uint8_t> plain = text_bytes(size);
    for (int level : {1, 9}) {
      const auto packed = zlib_deflate(plain, level, DeflateWrapper::Zlib);
      expect_decodes(packed, plain, true, "size " + std::to_string(size));
      std::vector<uint8_t> out(size + 1);
      std::string error;
      EXPECT_FALSE(gc::decomp::deflate_decode(packed.data(), packed.size(), out.data(), size - 1, true, &error));
      EXPECT_EQ(error, "deflate: output overflow");
      EXPECT_FALSE(gc::decomp::deflate_decode(packed.data(), packed.size(), out.data(), size + 1, true, &error));
      EXPECT_EQ(error, "deflate: stream shorter than expected");
    }
  }
}

// Cutting a stream anywhere never decodes to the full output.
TEST(DeflateReference, TruncatedStreamsFail) {
  const std::vector<uint8_t> plain = text_bytes(20000);
  for (int level : {0, 1, 6}) {
    const auto packed = zlib_deflate(plain, level, DeflateWrapper::Raw);
    std::vector<uint8_t> out(plain.size());
    for (size_t cut = 0; cut + 1 < packed.size(); cut += 1 + cut / 8)
      EXPECT_FALSE(gc::decomp::deflate_decode(packed.data(), cut, out.data(), out.size(), false, nullptr))
          << "level " << level << " cut " << cut;
  }
}

}  // namespace
