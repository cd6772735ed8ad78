// Starting corpus for zstd_fuzz: libzstd streams of several levels and frame
// options, each behind the 3-byte output size the fuzzer reads first.
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tests/support/ref/zstd_ref.h"

namespace {

// Prepends the output size as three little-endian bytes: 20000 (0x004E20) becomes 20 4E 00. Bits
// above the 24th are dropped.
std::vector<uint8_t> with_size(size_t plain_size, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(plain_size), static_cast<uint8_t>(plain_size >> 8),
                              static_cast<uint8_t>(plain_size >> 16)};
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace

TL_FUZZ_SEEDS(zstd_fuzz) {
  using tl::test::zstd_compress;
  using tl::test::ZstdOptions;
  const std::vector<uint8_t> text = tl::test::zstd_text_sample(20000);
  const std::vector<uint8_t> binary = tl::test::zstd_binary_sample(30000);
  // One negative level, a low one and a high one, each applied to both samples.
  for (int level : {-5, 1, 19}) {
    ZstdOptions options;
    options.level = level;
    add("text_level" + std::to_string(level), with_size(text.size(), zstd_compress(text, options)));
    add("binary_level" + std::to_string(level), with_size(binary.size(), zstd_compress(binary, options)));
  }
  // Streamed input in 3000-byte pieces with a content checksum and a 2^10-byte window.
  ZstdOptions streamed;
  streamed.streamed = true;
  streamed.stream_chunk = 3000;
  streamed.checksum = true;
  streamed.window_log = 10;
  add("streamed_small_window", with_size(binary.size(), zstd_compress(binary, streamed)));

  const std::vector<uint8_t> tiny = {'t', 'i', 'n', 'y'};
  // Four bytes, far below any block size.
  add("tiny", with_size(tiny.size(), zstd_compress(tiny)));
  const std::vector<uint8_t> zeros(5000, 0);
  // 5000 zero bytes, a single repeated value.
  add("rle", with_size(zeros.size(), zstd_compress(zeros)));

  // A skippable frame, then two frames.
  std::vector<uint8_t> frames = {0x50, 0x2A, 0x4D, 0x18, 2, 0, 0, 0, 7, 7};
  // The skippable frame above has a 2-byte payload and adds no output; two complete frames follow
  // it.
  for (const auto* part : {&text, &tiny}) {
    const std::vector<uint8_t> f = zstd_compress(*part);
    frames.insert(frames.end(), f.begin(), f.end());
  }
  // The declared size is the sum of both frames' plain sizes.
  add("frames", with_size(text.size() + tiny.size(), frames));
}
