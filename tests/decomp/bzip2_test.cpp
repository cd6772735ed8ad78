// bzip2: stream framing, several streams, end conditions and refusals, on a
// small stream made by libbz2 and hand-made or mutated bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/decomp/small_stream.h"

namespace {

using tl::test::abracadabra_text;
using tl::test::join;
using tl::test::with_bit_flipped;
using Bytes = std::vector<uint8_t>;

// "abracadabra " eight times, level 9, one block.
const Bytes kStream = {0x42, 0x5A, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x2A, 0x32, 0x3C,
                       0xB6, 0x00, 0x00, 0x0F, 0x91, 0x80, 0x40, 0x00, 0x3C, 0x00, 0x10, 0x00, 0x20,
                       0x00, 0x30, 0xC0, 0x02, 0xA8, 0x1A, 0x58, 0x82, 0x0D, 0x18, 0x20, 0xE0, 0x40,
                       0xF1, 0x77, 0x24, 0x53, 0x85, 0x09, 0x02, 0xA3, 0x23, 0xCB, 0x60};
// A stream without blocks: signature, end-of-stream marker, CRC.
const Bytes kEmpty = {0x42, 0x5A, 0x68, 0x39, 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0x00, 0x00, 0x00, 0x00};

// Sizes the output to exactly `size` bytes and copies the whole buffer into `out` even when
// decoding fails, so a failed case may leave zeros in `out`; `error` is passed through unchanged
// and may be null.
bool decode(const Bytes& stream, size_t size, std::string* out, std::string* error) {
  std::vector<uint8_t> buffer(size);
  const bool ok = gc::decomp::bzip2_decode(stream.data(), stream.size(), buffer.data(), size, error);
  out->assign(buffer.begin(), buffer.end());
  return ok;
}

// Each case sets the output size to the expected text's length, and decoding stops once that much
// is written. This is how the "output full" case passes with bytes after the stream.
TEST(Bzip2, DecodesStreams) {
  const std::string p = abracadabra_text();
  const struct {
    const char* name;
    Bytes stream;
    std::string expected;
  } cases[] = {
      {"one stream", kStream, p},
      {"two streams", join({kStream, kStream}), p + p},
      {"empty stream, then one", join({kEmpty, kStream}), p},
      {"output full after the first stream: the rest is ignored", join({kStream, {'x', 'y', 'z'}}), p},
      {"empty stream, empty output", kEmpty, ""},
  };
  for (const auto& c : cases) {
    std::string out, error;
    ASSERT_TRUE(decode(c.stream, c.expected.size(), &out, &error)) << c.name << ": " << error;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// The stream holds 96 bytes of text (12 characters eight times), so asking for 97 is one byte too
// many. The empty stream yields nothing, so asking for 1 is already too many; the last call checks
// that a null error pointer still gives false.
TEST(Bzip2, StreamShorterThanExpected) {
  std::string out, error;
  EXPECT_FALSE(decode(kStream, 97, &out, &error));
  EXPECT_EQ(error, "bzip2: stream shorter than expected");
  EXPECT_FALSE(decode(kEmpty, 1, &out, &error));
  EXPECT_EQ(error, "bzip2: stream shorter than expected");
  EXPECT_FALSE(decode(kEmpty, 1, &out, nullptr));
}

TEST(Bzip2, CorruptStreams) {
  // Either replaces the byte at `at` or ORs `value` into it, leaving the other bits as libbz2
  // wrote them.
  auto mutated = [](size_t at, uint8_t value, bool or_bits = false) {
    Bytes b = kStream;
    b[at] = or_bits ? static_cast<uint8_t>(b[at] | value) : value;
    return b;
  };
  // ORing 0x7F leaves the 0x80 flag bit (the one the "randomised block" case sets) unchanged. With
  // bytes 15 and 16 set to 0xFF, every bit after the flag is one, which makes the start pointer
  // larger than the block.
  Bytes orig_ptr_too_large = mutated(14, 0x7F, true);  // bit 0 of byte 14 is the randomised flag
  orig_ptr_too_large[15] = orig_ptr_too_large[16] = 0xFF;
  const struct {
    const char* name;
    Bytes stream;
    size_t size;
  } cases[] = {
      {"empty input", {}, 96},
      {"no signature", mutated(2, 'x'), 96},
      {"level 0", mutated(3, '0'), 96},
      {"level above 9", mutated(3, ':'), 96},
      {"bad block marker", mutated(9, 0x58), 96},
      {"randomised block", mutated(14, 0x80, true), 96},
      {"start pointer past the block", orig_ptr_too_large, 96},
      {"block larger than the output", kStream, 95},
      {"input ends inside a block", Bytes(kStream.begin(), kStream.begin() + 30), 96},
      {"input ends inside the end marker", Bytes(kStream.begin(), kStream.end() - 6), 96},
      {"no end marker", Bytes(kStream.begin(), kStream.end() - 10), 96},
      {"something else after a stream", join({kStream, {'x', 'y', 'z'}}), 97},
      {"zero padding after a stream", join({kStream, {0, 0, 0, 0}}), 97},
  };
  // Every refusal gives the same message. This includes a 95-byte output, one byte short of the
  // block, and asking for 97 bytes when the bytes after the stream do not form another stream.
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(decode(c.stream, c.size, &out, &error)) << c.name;
    EXPECT_EQ(error, "bzip2: corrupt data") << c.name;
  }
}

TEST(Bzip2, FlippedBitsGiveOnlyTheDecodersMessages) {
  // Every single-bit change either still decodes (CRCs are not checked) or
  // fails with one of the decoder's own messages.
  for (size_t bit = 0; bit < kStream.size() * 8; ++bit) {
    std::string out, error;
    // The 50-byte stream gives 400 single-bit variants; 96 is the exact text length, so only a
    // failed decode has a message to check.
    if (!decode(with_bit_flipped(kStream, bit), 96, &out, &error)) {
      EXPECT_TRUE(error == "bzip2: corrupt data" || error == "bzip2: stream shorter than expected") << bit;
    }
  }
}

}  // namespace
