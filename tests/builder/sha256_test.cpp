#include "launcher/builder/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "disc/sha1.h"
#include "launcher/builder/sha256_internal.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

using builder::Sha256;

std::string hex(const builder::Sha256Digest& digest) { return gc::to_hex(digest.data(), digest.size()); }

std::string digest_of(const std::string& message) {
  Sha256 sha;
  sha.update(message.data(), message.size());
  return hex(sha.finish());
}

// Bytes 0..n-1 of a fixed pattern, for the padding boundaries.
std::string pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 31 + 7) & 255);
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = platform::open_file(path, "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

struct Vector {
  std::string message;
  const char* digest;
};

// FIPS 180-4 examples, and messages around the padding boundaries (one block
// with the length, the length spilling into a second block, whole blocks).
const std::vector<Vector>& vectors() {
  static const std::vector<Vector> all = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {pattern(55), "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
      {pattern(56), "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
      {pattern(63), "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
      {pattern(64), "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
      {pattern(65), "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
      {pattern(119), "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
      {pattern(120), "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656"},
  };
  return all;
}

class ForcePortable {
 public:
  explicit ForcePortable(bool on) { builder::sha256_internal::force_portable(on); }
  ~ForcePortable() { builder::sha256_internal::force_portable(false); }
};

// The standard vectors hold on the path this processor uses and on the
// portable one, fed whole and in uneven pieces.
TEST(Sha256, StandardVectorsOnEveryPath) {
  for (bool portable : {false, true}) {
    ForcePortable force(portable);
    for (const Vector& v : vectors()) {
      SCOPED_TRACE(std::to_string(v.message.size()) + " bytes, portable " + std::to_string(portable));
      EXPECT_EQ(digest_of(v.message), v.digest);
      Sha256 pieces;
      for (size_t at = 0, step = 1; at < v.message.size(); at += step, step = step * 3 % 97 + 1)
        pieces.update(v.message.data() + at, std::min(step, v.message.size() - at));
      EXPECT_EQ(hex(pieces.finish()), v.digest);
    }
  }
}

// Every split of a message into two updates gives the one-piece digest: the
// buffered part of a block and the direct path meet at every offset.
TEST(Sha256, EverySplitMatchesOnePiece) {
  const std::string message = pattern(200);
  const std::string whole = digest_of(message);
  for (size_t split = 0; split <= message.size(); ++split) {
    Sha256 sha;
    sha.update(message.data(), split);
    sha.update(message.data() + split, message.size() - split);
    ASSERT_EQ(hex(sha.finish()), whole) << "split at " << split;
  }
}

TEST(Sha256, AcceleratedBlocksMatchPortable) {
  const auto accelerated = builder::sha256_internal::accelerated();
  if (!accelerated) GTEST_SKIP() << "this processor has no SHA extensions; the portable path is checked above";
  std::mt19937 rng(7);
  std::vector<uint8_t> data(64 * 300);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  for (int round = 0; round < 200; ++round) {
    const size_t blocks = rng() % 300;
    const size_t start = (rng() % (300 - blocks + 1)) * 64;
    uint32_t fast[8], slow[8];
    for (int i = 0; i < 8; ++i) fast[i] = slow[i] = static_cast<uint32_t>(rng());
    accelerated(fast, data.data() + start, blocks);
    builder::sha256_internal::blocks_portable(slow, data.data() + start, blocks);
    ASSERT_TRUE(std::equal(fast, fast + 8, slow)) << blocks << " blocks";
  }
}

TEST(Sha256, FileDigestIsLowercaseHexOfTheWholeFile) {
  tl::test::TempDir dir;
  // Over 1 MiB, so the file is read in more than one chunk, and not a
  // multiple of the block size; the name is not ASCII.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 rng(3);
  for (char& c : big) c = static_cast<char>(rng());
  const std::string big_path = dir.file("gro\xC3\x9F-\xE6\x96\x87.bin");
  write_file(big_path, big);
  const std::string digest = builder::sha256_file_hex(big_path);
  EXPECT_EQ(digest, digest_of(big));
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(digest.size(), 64u);

  for (const Vector& v : vectors()) {
    if (v.message.size() > 200) continue;
    write_file(dir.file("small.bin"), v.message);
    EXPECT_EQ(builder::sha256_file_hex(dir.file("small.bin")), v.digest) << v.message.size() << " bytes";
  }
  EXPECT_EQ(builder::sha256_file_hex(dir.file("missing.bin")), "");
}

// A file that cannot be opened or read to its end has no digest, and says so.
TEST(Sha256, UnreadableFilesSaySo) {
  tl::test::TempDir dir;
  std::filesystem::create_directories(platform::path_from_utf8(dir.file("a folder")));
  for (const std::string& path : {dir.file("missing.bin"), dir.file("a folder")}) {
    std::string error;
    EXPECT_EQ(builder::sha256_file_hex(path, error), "");
    EXPECT_EQ(error, "cannot read " + path);
  }
}

}  // namespace
