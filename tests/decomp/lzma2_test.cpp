// LZMA2 chunk sequences: dictionary byte, stored and LZMA chunks, resets, end
// conditions and every refusal, on hand-made chunks around one LZMA chunk
// made by liblzma.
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

// "abracadabra " eight times as one LZMA chunk (control E0: dictionary reset,
// new properties 5D) and the end chunk.
const Bytes kStream = {0xE0, 0x00, 0x5F, 0x00, 0x10, 0x5D, 0x00, 0x30, 0x98, 0x8A, 0xAA, 0x9A,
                       0x59, 0xF5, 0x11, 0xD8, 0x3E, 0xB4, 0x3B, 0x3F, 0x04, 0x30, 0x00, 0x00};

// Drops the final byte, which in these streams is the 0x00 end chunk; the argument is taken by
// value, so the caller's bytes stay unchanged.
Bytes without_end(Bytes b) {
  b.pop_back();
  return b;
}

// Decodes into a zeroed buffer of exactly size bytes and copies the whole buffer to out even on
// failure; the dictionary byte is 12 unless one is given.
bool decode(const Bytes& stream, size_t size, std::string* out, std::string* error, uint8_t dictionary = 12) {
  std::vector<uint8_t> buffer(size);
  const bool ok = gc::decomp::lzma2_decode(dictionary, stream.data(), stream.size(), buffer.data(), size, error);
  out->assign(buffer.begin(), buffer.end());
  return ok;
}

TEST(Lzma2, DecodesChunkSequences) {
  const std::string p = abracadabra_text();
  // The LZMA chunk again after a stored chunk: state reset (A0), kept
  // properties and dictionary. The stored bytes end on a position and a byte
  // that give the same contexts as a fresh start.
  const Bytes again = join({{0xA0, 0x00, 0x5F, 0x00, 0x10}, Bytes(kStream.begin() + 6, kStream.end() - 1)});
  const struct {
    const char* name;
    Bytes stream;
    std::string expected;
  } cases[] = {
      {"one LZMA chunk", kStream, p},
      {"LZMA chunk filling the output, no end chunk", without_end(kStream), p},
      {"stored chunks", {0x01, 0x00, 0x01, 'a', 'b', 0x02, 0x00, 0x01, 'c', 'd', 0x00}, "abcd"},
      {"stored chunk with a dictionary reset", {0x01, 0x00, 0x00, 'a', 0x01, 0x00, 0x00, 'b', 0x00}, "ab"},
      {"state reset keeps properties",
       join({without_end(kStream), {0x02, 0x00, 0x03, 'w', 'x', 'y', 0x01}, again, {0x00}}),
       p + "wxy\x01" + p},
      {"nothing", {0x00}, ""},
  };
  // Each expected string's length is also the output size, so a case passes only if the chunks
  // fill the buffer exactly.
  for (const auto& c : cases) {
    std::string out, error;
    ASSERT_TRUE(decode(c.stream, c.expected.size(), &out, &error)) << c.name << ": " << error;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Lzma2, DictionaryByte) {
  // Control 1 is a stored chunk with a dictionary reset; the size bytes hold length minus one, so
  // 0x0002 means three bytes, then the 0x00 end chunk.
  const Bytes stored = {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00};
  std::string out, error;
  // With this stream, byte 40 is accepted and byte 41 is refused with its own message rather than
  // the generic one.
  EXPECT_TRUE(decode(stored, 3, &out, &error, 40)) << error;
  EXPECT_FALSE(decode(stored, 3, &out, &error, 41));
  EXPECT_EQ(error, "lzma2: bad dictionary size");
}

TEST(Lzma2, CorruptStreams) {
  Bytes bad_props = kStream;
  // The properties byte is (pb * 5 + lp) * 9 + lc, and 225 is 5 * 5 * 9, the first value whose pb
  // would be 5.
  bad_props[5] = 225;
  Bytes lc_lp_over_4 = kStream;
  lc_lp_over_4[5] = 3 + 9 * 2;  // lc 3, lp 2
  Bytes no_dictionary = kStream;
  no_dictionary[0] = 0xC0;  // new properties but no dictionary reset
  // A0 has no properties byte, so the copy starts after kStream's properties and keeps the end
  // chunk; placed after a stored chunk, it leaves properties never set.
  const Bytes no_properties = join({{0xA0, 0x00, 0x5F, 0x00, 0x10}, Bytes(kStream.begin() + 6, kStream.end())});
  // Loses one byte of LZMA data as well as the end chunk, while the header still claims the full
  // packed size.
  Bytes past_input = without_end(kStream);
  past_input.pop_back();
  const struct {
    const char* name;
    Bytes stream;
    // 96 is the LZMA chunk's unpacked size: 0x005F plus one.
    size_t size;
  } cases[] = {
      {"empty input", {}, 0},
      {"control 3", {0x03, 0x00}, 0},
      {"control 7F", {0x7F, 0x00}, 0},
      {"no end chunk", {0x01, 0x00, 0x02, 'a', 'b', 'c'}, 4},
      {"stored chunk filling the output, no end chunk", {0x01, 0x00, 0x02, 'a', 'b', 'c'}, 3},
      {"chunk header past the input", {0x01, 0x00}, 3},
      {"LZMA chunk header past the input", {0xE0, 0x00, 0x5F, 0x00}, 96},
      {"stored bytes past the input", {0x01, 0x00, 0x05, 'a'}, 6},
      {"LZMA data past the input", past_input, 96},
      {"chunk larger than the room left", {0x01, 0x00, 0x04, 'a', 'b', 'c', 'd', 'e', 0x00}, 3},
      {"LZMA chunk larger than the room left", kStream, 95},
      {"first chunk keeps the dictionary", {0x02, 0x00, 0x00, 'a', 0x00}, 1},
      {"LZMA chunk without dictionary reset first", no_dictionary, 96},
      {"properties never given", join({{0x01, 0x00, 0x00, 'a'}, no_properties}), 97},
      {"properties byte 225", bad_props, 96},
      {"lc + lp above 4", lc_lp_over_4, 96},
  };
  // Every refusal here must end with the same generic message.
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(decode(c.stream, c.size, &out, &error)) << c.name;
    EXPECT_EQ(error, "lzma2: corrupt data") << c.name;
  }
}

TEST(Lzma2, EndChunkBeforeOutputIsFull) {
  std::string out, error;
  // Three stored bytes and then the end chunk, with five expected, give a message distinct from
  // corrupt data.
  EXPECT_FALSE(decode({0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00}, 5, &out, &error));
  EXPECT_EQ(error, "lzma2: stream shorter than expected");
  // A null error pointer still yields false.
  EXPECT_FALSE(decode(kStream, 100, &out, nullptr));
}

TEST(Lzma2, FlippedBitsGiveOnlyTheDecodersMessages) {
  // Flips each of the 192 bits in turn; decodes that succeed are not checked, only which message a
  // failure carries.
  for (size_t bit = 0; bit < kStream.size() * 8; ++bit) {
    std::string out, error;
    if (!decode(with_bit_flipped(kStream, bit), 96, &out, &error)) {
      EXPECT_TRUE(error == "lzma2: corrupt data" || error == "lzma2: stream shorter than expected") << bit;
    }
  }
}

}  // namespace
