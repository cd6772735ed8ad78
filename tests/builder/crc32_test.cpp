/*
 * Tests this CRC-32 against zlib's crc32 on every routine behind it: the public entry point, the
 * portable routine, and the accelerated routine when one is available. paths() gathers these into
 * one list, so each test applies the same checks to all of them: the standard check value, empty
 * input, random lengths and alignments with random starting values, and a 1 MiB buffer fed in
 * random pieces.
 */
#include "launcher/builder/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "launcher/builder/crc32_internal.h"

namespace {

using builder::crc32_internal::UpdateFn;

uint32_t zlib_crc(uint32_t crc, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

// The public entry and each path behind it.
std::vector<std::pair<const char*, UpdateFn>> paths() {
  // The public entry is wrapped in a lambda so that it has the same UpdateFn type as the internal
  // routines.
  std::vector<std::pair<const char*, UpdateFn>> all = {
      {"crc32_update", [](uint32_t crc, const uint8_t* data, size_t length) {
         return builder::crc32_update(crc, data, length);
       }},
      {"portable", &builder::crc32_internal::update_portable},
  };
  // When accelerated() yields nothing, only the public and portable routines are tested.
  if (auto fast = builder::crc32_internal::accelerated()) all.emplace_back("accelerated", fast);
  return all;
}

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one mt19937
// output.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

TEST(Crc32, CheckValueAndEmptyRuns) {
  const std::string check = "123456789";
  for (const auto& [name, update] : paths()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(update(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  }
  // A zero length returns the running value unchanged, even with a null pointer.
  EXPECT_EQ(builder::crc32_update(0, nullptr, 0), 0u);
  EXPECT_EQ(builder::crc32_update(0x12345678u, nullptr, 0), 0x12345678u);
}

// Random lengths around every stride of the fast paths (16-byte slices,
// 64-byte folds), at every alignment, continuing random running values.
TEST(Crc32, MatchesZlibOnRandomDataLengthsAndAlignments) {
  const std::vector<uint8_t> data = random_bytes(70000, 1);
  std::mt19937 rng(2);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // With offsets up to 63, the longest read ends at 65535 + 63, which is within the 70000 bytes.
  for (int i = 0; i < 200; ++i) lengths.push_back(rng() % 65536);
  for (const auto& [name, update] : paths()) {
    SCOPED_TRACE(name);
    for (size_t length : lengths) {
      const size_t offset = rng() % 64;
      // One length in three starts from 0 and the rest from a random running value, so continuing
      // a CRC is tested as well as starting one.
      const uint32_t running = (length % 3 == 0) ? 0 : static_cast<uint32_t>(rng());
      ASSERT_EQ(update(running, data.data() + offset, length), zlib_crc(running, data.data() + offset, length))
          << "length " << length << " at offset " << offset;
    }
  }
}

TEST(Crc32, ChainedUpdatesEqualOneRun) {
  const std::vector<uint8_t> data = random_bytes(1 << 20, 3);
  const uint32_t whole = zlib_crc(0, data.data(), data.size());
  std::mt19937 rng(4);
  for (const auto& [name, update] : paths()) {
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size();) {
      // Pieces range from 0 to 4999 bytes and are clipped at the end of the data. A zero-length
      // piece leaves crc and at unchanged.
      const size_t piece = std::min<size_t>(rng() % 5000, data.size() - at);
      crc = update(crc, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(crc, whole) << name;
  }
}

}  // namespace
