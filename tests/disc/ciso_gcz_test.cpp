// CISO and GCZ readers: open-time checks and messages, reads across blocks,
// absent and short blocks, stored and short GCZ blocks, read-time errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/blob.h"
#include "disc/blob_readers.h"
#include "disc/bytes.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"
#include "tests/support/gcz_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using gc::BlobFormat;
using tl::test::TempDir;
using tl::test::write_bytes;

constexpr uint64_t kFullDiscSize = 1459978240;

// 32 KiB regions of zeros, text, random bytes and zeros again, so containers
// get absent, stored and compressed blocks.
std::vector<uint8_t> sample_image(size_t size) {
  std::vector<uint8_t> image(size, 0);
  const std::vector<uint8_t> random = tl::test::pattern_bytes(size, 3);
  for (size_t i = 0; i < size; ++i) {
    const size_t region = (i / 0x8000) % 4;
    if (region == 1) image[i] = static_cast<uint8_t>("gallant gus "[i % 12]);
    if (region == 2) image[i] = random[i];
  }
  return image;
}

std::unique_ptr<gc::BlobReader> open(const std::string& path) {
  std::string error;
  auto reader = gc::open_blob(path, error);
  EXPECT_NE(reader, nullptr) << error;
  return reader;
}

std::string open_error(const std::string& path, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(write_bytes(path, bytes));
  std::string error;
  EXPECT_EQ(gc::open_blob(path, error), nullptr);
  return error;
}

// Reads the whole image in pieces of several sizes, each crossing block
// boundaries at a different place.
void expect_reads_match(gc::BlobReader& reader, const std::vector<uint8_t>& image) {
  ASSERT_EQ(reader.size(), image.size());
  for (size_t piece : {size_t{1}, size_t{777}, size_t{4096}, size_t{10000}, image.size()}) {
    std::vector<uint8_t> buffer(piece);
    for (size_t at = 0; at < image.size(); at += piece) {
      const size_t n = std::min(piece, image.size() - at);
      ASSERT_TRUE(reader.read(at, buffer.data(), n)) << reader.error;
      ASSERT_EQ(0, std::memcmp(buffer.data(), &image[at], n)) << "at " << at << " piece " << piece;
    }
  }
  // Backwards, so a caching reader must go back to earlier blocks.
  uint8_t byte = 0;
  for (size_t at = image.size(); at-- > 0;) {
    if (at % 1237 != 0) continue;
    ASSERT_TRUE(reader.read(at, &byte, 1));
    ASSERT_EQ(byte, image[at]);
  }
}

// Reading one byte before the end works; across the end fails, copies nothing.
void expect_end_checked(gc::BlobReader& reader) {
  const uint64_t size = reader.size();
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_TRUE(reader.read(size - 1, buffer, 1));
  EXPECT_TRUE(reader.read(size, buffer, 0));
  buffer[0] = 0xEE;
  for (auto [offset, length] : {std::pair<uint64_t, uint64_t>{size - 1, 2}, {size, 1}, {size + 1, 0}, {1, UINT64_MAX}}) {
    EXPECT_FALSE(reader.read(offset, buffer, length));
    EXPECT_EQ(reader.error, "read past end of image");
  }
  EXPECT_EQ(buffer[0], 0xEE);
}

std::vector<uint8_t> ciso_header(uint32_t block_size, const std::vector<uint8_t>& map) {
  std::vector<uint8_t> bytes(0x8000, 0);
  std::memcpy(bytes.data(), "CISO", 4);
  gc::store_le32(&bytes[4], block_size);
  std::copy(map.begin(), map.end(), bytes.begin() + 8);
  return bytes;
}

TEST(Ciso, ReadsPresentAndAbsentBlocks) {
  TempDir dir;
  const std::vector<uint8_t> image = sample_image(40 * 4096);  // whole blocks; several all zero
  tl::test::CisoOptions options;
  options.block_size = 4096;
  const std::vector<uint8_t> file = tl::test::ciso_bytes(image, options);
  ASSERT_LT(file.size(), 0x8000 + image.size());  // some blocks were left out
  ASSERT_TRUE(write_bytes(dir.file("a.ciso"), file));

  auto reader = open(dir.file("a.ciso"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->format(), BlobFormat::Ciso);
  EXPECT_EQ(reader->describe(), "CISO, 4 KiB blocks");
  expect_reads_match(*reader, image);
  expect_end_checked(*reader);
}

TEST(Ciso, ShortLastBlockReadsAsZeros) {
  TempDir dir;
  std::vector<uint8_t> image = sample_image(8 * 0x8000);
  image[image.size() - 0x6001] = 0x5A;  // the last block ends in 0x6000 zero bytes
  tl::test::CisoOptions options;
  options.block_size = 0x8000;
  options.short_last_block = true;
  const std::vector<uint8_t> file = tl::test::ciso_bytes(image, options);
  ASSERT_EQ(file.size(), 0x8000 + 4 * 0x8000 + 0x2000u);  // blocks 0 and 4-6 are zero and absent
  ASSERT_TRUE(write_bytes(dir.file("short.ciso"), file));
  auto reader = open(dir.file("short.ciso"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->describe(), "CISO, 32 KiB blocks");
  expect_reads_match(*reader, image);
}

TEST(Ciso, ImageSizeFollowsTheMapOrIsTheFullDisc) {
  TempDir dir;
  struct Case {
    uint32_t block_size;
    std::vector<uint8_t> map;
    uint64_t size;
    const char* describe;
  } cases[] = {
      {0x8000, {}, 0, "CISO, 32 KiB blocks"},                       // nothing present, small blocks
      {0x8000, {0, 1, 0, 1, 0}, 4 * 0x8000, "CISO, 32 KiB blocks"},  // up to the last present block
      {0x200000, {}, kFullDiscSize, "CISO, 2 MiB blocks"},           // 32,760 x 2 MiB covers a disc
      {0x200000, {1}, kFullDiscSize, "CISO, 2 MiB blocks"},
      {0x4000000, {}, kFullDiscSize, "CISO, 64 MiB blocks"},
      {0x10000, {1, 1}, kFullDiscSize, "CISO, 64 KiB blocks"},  // 32,760 x 64 KiB is over a disc
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = ciso_header(c.block_size, c.map);
    size_t present = 0;
    for (uint8_t m : c.map) present += m;
    bytes.resize(bytes.size() + present * c.block_size, 0x11);
    const std::string path = dir.file("size.ciso");
    ASSERT_TRUE(write_bytes(path, bytes));
    auto reader = open(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->size(), c.size) << c.describe;
    EXPECT_EQ(reader->describe(), c.describe);
    if (c.size == kFullDiscSize) {
      // Far beyond the present blocks: zero bytes.
      uint8_t tail[3] = {1, 1, 1};
      ASSERT_TRUE(reader->read(c.size - 3, tail, 3));
      EXPECT_EQ(tail[0] | tail[1] | tail[2], 0);
    }
  }
}

TEST(Ciso, OpenRefusals) {
  TempDir dir;
  const std::string path = dir.file("bad.ciso");
  auto with_blocks = [](std::vector<uint8_t> bytes, size_t extra) {
    bytes.resize(bytes.size() + extra, 0x22);
    return bytes;
  };
  std::vector<uint8_t> short_header = ciso_header(0x8000, {});
  short_header.resize(0x7FFF);
  EXPECT_EQ(open_error(path, short_header), "CISO header is truncated.");
  for (uint32_t block_size : {0u, 3u, 0x6000u, 0x8000000u, 0x80000000u})
    EXPECT_EQ(open_error(path, ciso_header(block_size, {1})), "CISO block size is invalid.") << block_size;
  EXPECT_EQ(open_error(path, ciso_header(0x8000, {1, 0, 2})), "CISO block map is corrupt.");
  // Three present blocks may end up to one block short, not more.
  EXPECT_EQ(open_error(path, with_blocks(ciso_header(0x1000, {1, 1, 0, 1}), 2 * 0x1000 - 1)),
            "CISO file is truncated.");
  std::string error;
  ASSERT_TRUE(write_bytes(path, with_blocks(ciso_header(0x1000, {1, 1, 0, 1}), 2 * 0x1000)));
  EXPECT_NE(gc::open_blob(path, error), nullptr) << error;
  ASSERT_TRUE(write_bytes(path, ciso_header(0x4000000, {})));
  EXPECT_NE(gc::open_blob(path, error), nullptr) << error;
}

TEST(Gcz, ReadsCompressedStoredAndShortLastBlocks) {
  TempDir dir;
  const std::vector<uint8_t> image = sample_image(100000);  // 6 blocks of 16 KiB and a short one
  tl::test::GczOptions options;
  options.force_stored = [](uint32_t block) { return block == 1; };
  const std::vector<uint8_t> file = tl::test::gcz_bytes(image, options);
  ASSERT_TRUE(write_bytes(dir.file("a.gcz"), file));

  // The writer really produced both kinds, and a short last block.
  const uint32_t blocks = gc::load_le32(&file[0x1C]);
  ASSERT_EQ(blocks, 7u);
  int stored = 0;
  for (uint32_t b = 0; b < blocks; ++b) stored += gc::load_le64(&file[0x20 + 8 * b]) >> 63;
  EXPECT_GE(stored, 2);  // block 1 forced, the random region stored as well
  EXPECT_LT(stored, 7);

  auto reader = open(dir.file("a.gcz"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->format(), BlobFormat::Gcz);
  EXPECT_EQ(reader->describe(), "GCZ (zlib), 16 KiB blocks");
  expect_reads_match(*reader, image);
  expect_end_checked(*reader);

  // Other block sizes, and a stored short last block.
  options.block_size = 0x3000;  // 12 KiB: not a power of two, still valid
  options.force_stored = [](uint32_t block) { return block == 8; };
  ASSERT_TRUE(write_bytes(dir.file("b.gcz"), tl::test::gcz_bytes(image, options)));
  reader = open(dir.file("b.gcz"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->describe(), "GCZ (zlib), 12 KiB blocks");
  expect_reads_match(*reader, image);
}

std::vector<uint8_t> gcz_header(uint64_t compressed_size, uint64_t data_size, uint32_t block_size,
                                uint32_t block_count) {
  std::vector<uint8_t> bytes(0x20, 0);
  gc::store_le32(&bytes[0], 0xB10BC001u);
  gc::store_le64(&bytes[8], compressed_size);
  gc::store_le64(&bytes[0x10], data_size);
  gc::store_le32(&bytes[0x18], block_size);
  gc::store_le32(&bytes[0x1C], block_count);
  return bytes;
}

TEST(Gcz, OpenRefusals) {
  TempDir dir;
  const std::string path = dir.file("bad.gcz");
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {gcz_header(0, 100, 0, 1), "GCZ header is invalid."},
      {gcz_header(0, 100, 0x4000001, 1), "GCZ header is invalid."},
      {gcz_header(0, 100, 0x4000, 0), "GCZ header is invalid."},
      {gcz_header(0, 0x8001, 0x4000, 2), "GCZ header is invalid."},  // blocks cannot hold the data
      {gcz_header(0, 0x8000, 0x4000, 2), "GCZ block table is truncated."},
      // Billions of blocks: refused before the table is allocated.
      {gcz_header(0, 100, 0x4000000, 0xFFFFFFFFu), "GCZ block table is truncated."},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(path, c.bytes), c.message);

  // Shorter than a header: only reachable through the reader itself, since
  // detection needs 32 bytes.
  std::vector<uint8_t> tiny = gcz_header(0, 0, 1, 1);
  tiny.resize(31);
  ASSERT_TRUE(write_bytes(path, tiny));
  std::string error;
  EXPECT_EQ(gc::open_gcz_blob(path, error), nullptr);
  EXPECT_EQ(error, "GCZ header is truncated.");
  EXPECT_EQ(gc::open_gcz_blob(dir.file("missing.gcz"), error), nullptr);
  EXPECT_EQ(error, "Could not open file: " + dir.file("missing.gcz"));

  // A valid header with a one-entry table of 8 bytes (checksums may be cut).
  std::vector<uint8_t> minimal = gcz_header(0, 0, 0x4000000, 1);
  minimal.resize(0x28, 0);
  ASSERT_TRUE(write_bytes(path, minimal));
  auto reader = gc::open_blob(path, error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->size(), 0u);
  EXPECT_EQ(reader->describe(), "GCZ (zlib), 64 MiB blocks");
}

TEST(Gcz, ReadErrorsNameTheBlockAndLeaveTheReaderUsable) {
  TempDir dir;
  const std::vector<uint8_t> image = sample_image(5 * 0x4000);
  tl::test::GczOptions options;
  options.force_stored = [](uint32_t block) { return block == 3; };  // block 4 is random: stored too
  const std::vector<uint8_t> good = tl::test::gcz_bytes(image, options);
  const uint32_t blocks = 5;
  const size_t data_offset = 0x20 + 12 * blocks;
  auto pointer = [&](const std::vector<uint8_t>& f, uint32_t b) {
    return gc::load_le64(&f[0x20 + 8 * b]) & ~(uint64_t{1} << 63);
  };

  struct Case {
    const char* name;
    uint32_t bad_block;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string message;
  } cases[] = {
      {"data", 1, [&](std::vector<uint8_t>& f) { f[data_offset + pointer(f, 1) + 5] ^= 0xFF; }, "GCZ block 1: "},
      {"zlib header", 2, [&](std::vector<uint8_t>& f) { f[data_offset + pointer(f, 2)] = 0x77; },
       "GCZ block 2: bad zlib header"},
      {"out of order", 1,
       [&](std::vector<uint8_t>& f) { gc::store_le64(&f[0x20 + 8 * 2], pointer(f, 1) - 1); },
       "GCZ block table is corrupt"},
      {"too large", 4, [&](std::vector<uint8_t>& f) { gc::store_le64(&f[8], pointer(f, 4) + 0x4000 + 0x800 + 1025); },
       "GCZ block table is corrupt"},
      {"beyond file", 4, [&](std::vector<uint8_t>& f) { gc::store_le64(&f[8], pointer(f, 4) + 0x4001); },
       "read error"},
      {"cut file", 4, [&](std::vector<uint8_t>& f) { f.pop_back(); }, "read error"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    c.damage(file);
    const std::string path = dir.file(std::string(c.name) + ".gcz");
    ASSERT_TRUE(write_bytes(path, file));
    auto reader = open(path);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> buffer(0x4000);
    // Block 0 loads (and is cached), the bad block fails, block 0 still reads.
    ASSERT_TRUE(reader->read(0, buffer.data(), 100)) << c.name;
    EXPECT_FALSE(reader->read(uint64_t{c.bad_block} * 0x4000 + 10, buffer.data(), 10)) << c.name;
    EXPECT_EQ(reader->error.substr(0, c.message.size()), c.message) << c.name << ": " << reader->error;
    if (c.message == "GCZ block 1: ") {
      EXPECT_GT(reader->error.size(), c.message.size()) << "decoder message";
    }
    ASSERT_TRUE(reader->read(0, buffer.data(), 0x4000)) << c.name;
    EXPECT_EQ(0, std::memcmp(buffer.data(), image.data(), 0x4000)) << c.name;
    // The stored block never goes through the decoder.
    if (c.bad_block != 3) {
      ASSERT_TRUE(reader->read(3 * 0x4000, buffer.data(), 0x4000)) << c.name << ": " << reader->error;
      EXPECT_EQ(0, std::memcmp(buffer.data(), &image[3 * 0x4000], 0x4000));
    }
  }
}

}  // namespace
