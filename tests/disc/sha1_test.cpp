/*
 * Checks the SHA-1 hasher against fixed digests, with the Sha1Paths fixture running each test body
 * twice. One run forces the portable block function. The other releases it and is skipped when
 * gc::sha1_internal::accelerated() reports no hardware support. The helpers hash a buffer either
 * in one update or in fixed-size slices, so streaming results can be compared with one-shot
 * results. Separate tests compare the two paths on random slices and pin down the hex formatting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "disc/sha1.h"
#include "disc/sha1_internal.h"

namespace {

std::string sha1_hex(const void* data, size_t length) {
  gc::Sha1 sha;
  sha.update(data, length);
  return gc::to_hex(sha.finish());
}

std::string sha1_hex(const std::string& text) { return sha1_hex(text.data(), text.size()); }

// Feeds the data in consecutive slices of piece bytes, and the last slice takes whatever remains:
// 10 bytes with piece 4 go in as 4, 4, then 2.
std::string sha1_in_pieces(const std::vector<uint8_t>& data, size_t piece) {
  gc::Sha1 sha;
  for (size_t pos = 0; pos < data.size(); pos += piece) sha.update(data.data() + pos, std::min(piece, data.size() - pos));
  return gc::to_hex(sha.finish());
}

// std::mt19937 is fully specified, so a given seed always yields the same bytes on every platform;
// each byte is the low 8 bits of one draw.
std::vector<uint8_t> random_bytes(size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(length);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

// Runs the whole test body once per block function this machine has.
class Sha1Paths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A parameter of true means portable. False needs the hardware path, so that run is skipped
    // when the processor lacks it.
    if (!GetParam() && !gc::sha1_internal::accelerated()) GTEST_SKIP() << "no SHA extensions on this processor";
    gc::sha1_internal::force_portable(GetParam());
  }
  // The switch is global, so it is reset here; otherwise a forced portable mode would carry into
  // later tests.
  void TearDown() override { gc::sha1_internal::force_portable(false); }
};

TEST_P(Sha1Paths, KnownAnswers) {
  EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1_hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                     "mnopqrstnopqrstu"),
            "a49b2446a02c645bf419f995b67091253a04a259");
  EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_P(Sha1Paths, PaddingEdges) {
  // 55 bytes leave room for the length in the last block; 56 and 63 need a
  // second one; 64 and 120 end exactly at or just before block boundaries.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},  {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},  {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {65, "11655326c708d70319be2610e8a57d9a5b959d3b"},  {119, "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {120, "f34c1488385346a55709ba056ddd08280dd4c6d6"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha1_hex(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST_P(Sha1Paths, PieceSizesDoNotChangeTheDigest) {
  // The size is 4 MiB plus two 64 KiB blocks plus 37 bytes, so the tail is not block aligned and
  // even the 4 MiB piece size leaves a short remainder.
  const std::vector<uint8_t> data = random_bytes(4 * 1024 * 1024 + 2 * 64 * 1024 + 37, 7);
  const std::string whole = sha1_hex(data.data(), data.size());
  for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4} * 1024 * 1024})
    EXPECT_EQ(sha1_in_pieces(data, piece), whole) << "piece " << piece;

  // Empty updates in between are harmless.
  gc::Sha1 sha;
  sha.update(data.data(), 10);
  // A null pointer with zero length must be accepted as a no-op.
  sha.update(nullptr, 0);
  sha.update(data.data() + 10, data.size() - 10);
  EXPECT_EQ(gc::to_hex(sha.finish()), whole);
}

INSTANTIATE_TEST_SUITE_P(BlockFunction, Sha1Paths, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the two instantiations so the test output shows which path
                           // failed.
                           return std::string(info.param ? "Portable" : "Accelerated");
                         });

TEST(Sha1, AcceleratedMatchesPortableOnRandomLengths) {
  if (!gc::sha1_internal::accelerated()) GTEST_SKIP() << "no SHA extensions on this processor";
  std::mt19937 rng(2024);
  const std::vector<uint8_t> data = random_bytes(20000, 11);
  for (int trial = 0; trial < 300; ++trial) {
    size_t start = rng() % 100;
    // start is below 100 and length is below the bytes left after start, so every slice stays
    // inside data; a length of zero is possible.
    size_t length = rng() % (data.size() - start);
    // Each trial hashes the same slice twice and flips the global switch in between.
    gc::sha1_internal::force_portable(true);
    const std::string portable = sha1_hex(data.data() + start, length);
    gc::sha1_internal::force_portable(false);
    ASSERT_EQ(sha1_hex(data.data() + start, length), portable) << length << " bytes from " << start;
  }
}

TEST(Sha1, HexIsLowerCaseMostSignificantNibbleFirst) {
  gc::Sha1Digest digest{};
  // Each byte is i*13+0x0F truncated to 8 bits: index 0 gives 0x0F, index 1 gives 0x1C, and index
  // 19 gives 262, which wraps to 0x06. The expected string therefore checks both nibble order and
  // lower-case letters.
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 13 + 0x0F);
  EXPECT_EQ(gc::to_hex(digest), "0f1c293643505d6a7784919eabb8c5d2dfecf906");
}

}  // namespace
