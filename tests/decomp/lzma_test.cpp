// Raw LZMA: properties checks, the streams the decoder must refuse and the
// end conditions, on a small stream made by liblzma and hand-made bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/decomp/small_stream.h"

namespace {

using tl::test::abracadabra_text;
using tl::test::with_bit_flipped;
// "abracadabra " eight times; lc 3, lp 0, pb 2, 4 KiB dictionary; liblzma
// ends it with an end marker.
const uint8_t kProperties[5] = {0x5D, 0x00, 0x10, 0x00, 0x00};
const std::vector<uint8_t> kStream = {0x00, 0x30, 0x98, 0x8A, 0xAA, 0x9A, 0x59, 0xF5, 0x11, 0xD8, 0x3E, 0xB4,
                                      0x3B, 0x40, 0x77, 0x33, 0x6F, 0xFF, 0xFF, 0x4C, 0x48, 0x00, 0x00};

bool decode(const uint8_t* props, const std::vector<uint8_t>& stream, size_t size, std::string* out,
            std::string* error) {
  std::vector<uint8_t> buffer(size);
  const bool ok = gc::decomp::lzma_decode(props, stream.data(), stream.size(), buffer.data(), size, error);
  out->assign(buffer.begin(), buffer.end());
  return ok;
}

TEST(Lzma, DecodesStreamAndPrefixes) {
  const std::string expected = abracadabra_text();
  for (size_t size : {expected.size(), size_t{5}, size_t{0}}) {
    std::string out, error;
    ASSERT_TRUE(decode(kProperties, kStream, size, &out, &error)) << error;
    EXPECT_EQ(out, expected.substr(0, size));
  }
}

TEST(Lzma, PropertiesByte) {
  std::string out, error;
  for (uint8_t byte : {uint8_t{225}, uint8_t{255}}) {
    const uint8_t props[5] = {byte, 0, 0x10, 0, 0};
    EXPECT_FALSE(decode(props, kStream, 96, &out, &error));
    EXPECT_EQ(error, "lzma: bad properties");
  }
  // 224 (lc 8, lp 4, pb 4) is allowed; this stream is not made for it.
  const uint8_t largest[5] = {224, 0, 0x10, 0, 0};
  error.clear();
  decode(largest, kStream, 96, &out, &error);
  EXPECT_NE(error, "lzma: bad properties");
}

TEST(Lzma, CorruptStreams) {
  std::vector<uint8_t> nonzero_first = kStream;
  nonzero_first[0] = 1;
  // All ones: a match before any byte has been produced.
  const std::vector<uint8_t> match_first(16, 0xFF);
  std::vector<uint8_t> match_at_start = match_first;
  match_at_start[0] = 0;
  const struct {
    const char* name;
    std::vector<uint8_t> stream;
  } cases[] = {
      {"empty", {}},
      {"shorter than the coder's start", {0, 0x30, 0x98, 0x8A}},
      {"first byte not zero", nonzero_first},
      {"input ends", std::vector<uint8_t>(kStream.begin(), kStream.begin() + 12)},
      {"match before the start", match_at_start},
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(decode(kProperties, c.stream, 96, &out, &error)) << c.name;
    EXPECT_EQ(error, "lzma: corrupt data") << c.name;
  }
}

TEST(Lzma, EndMarkerBeforeOutputIsFull) {
  std::string out, error;
  EXPECT_FALSE(decode(kProperties, kStream, 97, &out, &error));
  EXPECT_EQ(error, "lzma: stream shorter than expected");
  EXPECT_FALSE(decode(kProperties, kStream, 97, &out, nullptr));
}

TEST(Lzma, FlippedBitsGiveOnlyTheDecodersMessages) {
  for (size_t bit = 0; bit < kStream.size() * 8; ++bit) {
    std::string out, error;
    if (!decode(kProperties, with_bit_flipped(kStream, bit), 96, &out, &error)) {
      EXPECT_TRUE(error == "lzma: corrupt data" || error == "lzma: stream shorter than expected") << bit;
    }
  }
}

}  // namespace
