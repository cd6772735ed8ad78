// Streaming Deflate against the one-shot decoder on streams made by zlib:
// the same bytes and the same verdicts (messages included) whatever pieces
// the input arrives in, output in pieces of at most 1 MiB that keep matches
// reaching back across them, and output far larger than memory could hold
// at once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/deflate_ref.h"

namespace {

using tl::test::DeflateWrapper;
using tl::test::zlib_deflate;

struct Outcome {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> out;
  size_t largest_piece = 0;
};

Outcome one_shot(const std::vector<uint8_t>& packed, size_t size) {
  Outcome r;
  r.out.resize(size);
  r.ok = gc::decomp::deflate_decode(packed.data(), packed.size(), r.out.data(), size, false, &r.error);
  if (!r.ok) r.out.clear();
  return r;
}

// Hands the input over `piece` bytes at a time (0: all at once).
Outcome streamed(const std::vector<uint8_t>& packed, uint64_t size, size_t piece) {
  Outcome r;
  size_t at = 0;
  auto source = [&](uint8_t* buffer, size_t capacity) {
    size_t n = std::min(capacity, packed.size() - at);
    if (piece != 0) n = std::min(n, piece);
    if (n > 0) std::memcpy(buffer, packed.data() + at, n);
    at += n;
    return n;
  };
  auto sink = [&](const uint8_t* data, size_t n) {
    r.out.insert(r.out.end(), data, data + n);
    r.largest_piece = std::max(r.largest_piece, n);
    return true;
  };
  r.ok = gc::decomp::deflate_decode_stream(source, size, sink, &r.error);
  if (!r.ok) r.out.clear();
  return r;
}

// Text with matches at every distance up to 32 KiB.
std::vector<uint8_t> text_bytes(size_t size) {
  static const char* const words[] = {"gallant ", "gus ", "far ", "quest ", "lantern ", "tin ", "the ", "disc\n"};
  std::vector<uint8_t> out;
  uint32_t state = 99;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* w = words[(state >> 16) % 8];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

TEST(DeflateStream, SameBytesAsOneShotWhateverThePieces) {
  std::vector<uint8_t> long_text = text_bytes(3 << 20);  // crosses three output pieces
  const std::vector<uint8_t> random = tl::test::pattern_bytes(200000, 3);
  long_text.insert(long_text.end(), random.begin(), random.end());  // stored blocks at level 0, literals else
  const std::vector<uint8_t> inputs[] = {{}, {'x'}, text_bytes(70000), long_text};
  for (const auto& plain : inputs) {
    for (int level : {0, 1, 9}) {
      const auto packed = zlib_deflate(plain, level, DeflateWrapper::Raw);
      for (size_t piece : {size_t{1}, size_t{7}, size_t{5000}, size_t{0}}) {
        if (piece == 1 && packed.size() > 100000) continue;  // slow and no different from 7
        SCOPED_TRACE("size " + std::to_string(plain.size()) + " level " + std::to_string(level) + " pieces of " +
                     std::to_string(piece));
        const Outcome r = streamed(packed, plain.size(), piece);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.out == plain);
        EXPECT_LE(r.largest_piece, size_t{1} << 20);
      }
    }
  }
}

// Wrong sizes, cut streams and damaged bytes end exactly as the one-shot
// decoder ends them.
TEST(DeflateStream, FailsExactlyLikeOneShot) {
  const std::vector<uint8_t> plain = text_bytes(1500000);
  for (int level : {0, 1, 6}) {
    const auto packed = zlib_deflate(plain, level, DeflateWrapper::Raw);
    for (size_t size : {plain.size() - 1, plain.size() + 1, size_t{0}}) {
      SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(size));
      const Outcome a = one_shot(packed, size), b = streamed(packed, size, 4096);
      EXPECT_FALSE(b.ok);
      EXPECT_EQ(b.error, a.error);
    }
    for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 3) {
      const std::vector<uint8_t> part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
      const Outcome a = one_shot(part, plain.size()), b = streamed(part, plain.size(), 3000);
      EXPECT_FALSE(b.ok) << "cut " << cut;
      EXPECT_EQ(b.error, a.error) << "level " << level << " cut " << cut;
    }
    uint32_t state = 7;
    for (int damage = 0; damage < 60; ++damage) {
      std::vector<uint8_t> broken = packed;
      state = state * 1664525u + 1013904223u;
      broken[state % broken.size()] ^= static_cast<uint8_t>(1u << (state >> 29));
      const Outcome a = one_shot(broken, plain.size()), b = streamed(broken, plain.size(), 777);
      EXPECT_EQ(b.ok, a.ok) << "level " << level << " damage " << damage;
      EXPECT_EQ(b.error, a.error) << "level " << level << " damage " << damage;
      EXPECT_TRUE(b.out == a.out) << "level " << level << " damage " << damage;
    }
  }
}

// Raw Deflate of `copies` times `piece`, made with zlib's own streaming so
// that the whole never exists.
std::vector<uint8_t> deflate_repeated(const std::vector<uint8_t>& piece, int copies) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> packed;
  uint8_t out[65536];
  for (int i = 0; i < copies; ++i) {
    z.next_in = const_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(piece.size());
    const int flush = i + 1 == copies ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      packed.insert(packed.end(), out, out + (sizeof out - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in == 0 && z.total_out == 0));
  }
  deflateEnd(&z);
  return packed;
}

// 256 MiB of zeros from well under 1 MiB of input, never more than a piece
// at a time; a sink that refuses stops the decoding.
TEST(DeflateStream, BoundedMemoryAndARefusingSink) {
  const size_t piece = 1 << 20;
  const std::vector<uint8_t> packed = deflate_repeated(std::vector<uint8_t>(piece, 0), 256);
  uint64_t total = 0;
  size_t largest = 0;
  bool all_zero = true;
  size_t at = 0;
  std::string error;
  auto source = [&](uint8_t* buffer, size_t capacity) {
    const size_t n = std::min(capacity, packed.size() - at);
    if (n > 0) std::memcpy(buffer, packed.data() + at, n);
    at += n;
    return n;
  };
  ASSERT_TRUE(gc::decomp::deflate_decode_stream(
      source, uint64_t{256} << 20,
      [&](const uint8_t* data, size_t n) {
        total += n;
        largest = std::max(largest, n);
        all_zero = all_zero && std::all_of(data, data + n, [](uint8_t b) { return b == 0; });
        return true;
      },
      &error))
      << error;
  EXPECT_EQ(total, uint64_t{256} << 20);
  EXPECT_LE(largest, piece);
  EXPECT_TRUE(all_zero);

  at = 0;
  int calls = 0;
  EXPECT_FALSE(gc::decomp::deflate_decode_stream(
      source, uint64_t{256} << 20, [&](const uint8_t*, size_t) { return ++calls < 3; }, &error));
  EXPECT_EQ(error, "deflate: output refused");
  EXPECT_EQ(calls, 3);
}

}  // namespace
