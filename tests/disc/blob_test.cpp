/*
 * Tests disc image detection, opening and reading by writing byte patterns to a temporary
 * directory and then calling detect_format or open_blob on the path. detect_format is checked for
 * the BlobFormat it returns, and open_blob for a null reader plus the exact message left in its
 * error argument. An image that opens is then read at many offsets to check bounds handling and
 * the reader's error member. format_name and size_text are checked as pure functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "disc/blob.h"
#include "disc/bytes.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using gc::BlobFormat;
using tl::test::TempDir;
using tl::test::write_bytes;

// The exact user-facing messages that open_blob must place in its error argument.
const char kUnrecognized[] = "Not a GameCube disc image (unrecognized format).";
const char kWbfs[] = "WBFS images are for Wii games. Use the GameCube disc as .iso, .rvz, .wia, .gcz or .ciso.";

// 32+ bytes: `head` at offset 0, optionally the disc magic at 0x1C.
std::vector<uint8_t> head_bytes(const std::vector<uint8_t>& head, bool magic, size_t size = 64) {
  // The 0xAA filler keeps unused bytes from matching any signature or the magic. The magic is
  // written big-endian only when the buffer reaches 32 bytes, so a 31-byte buffer never gets it.
  std::vector<uint8_t> bytes(size, 0xAA);
  std::copy(head.begin(), head.end(), bytes.begin());
  if (magic && size >= 32) gc::store_be32(&bytes[0x1C], 0xC2339F3Du);
  return bytes;
}

// A four-byte signature at offset 0 decides the format even when the disc magic is present. The
// reversed GCZ bytes and WIA version 2 show that both byte order and the version byte must match.
// "iso32" shows that 32 bytes with the magic are enough.
TEST(DetectFormat, SignaturesWinOverTheDiscMagic) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    BlobFormat expected;
  } cases[] = {
      {"iso", head_bytes({}, true), BlobFormat::Iso},
      {"iso32", head_bytes({}, true, 32), BlobFormat::Iso},
      {"wia", head_bytes({'W', 'I', 'A', 1}, true), BlobFormat::Wia},
      {"rvz", head_bytes({'R', 'V', 'Z', 1}, true), BlobFormat::Rvz},
      {"ciso", head_bytes({'C', 'I', 'S', 'O'}, true), BlobFormat::Ciso},
      {"wbfs", head_bytes({'W', 'B', 'F', 'S'}, true), BlobFormat::Wbfs},
      {"gcz", head_bytes({0x01, 0xC0, 0x0B, 0xB1}, true), BlobFormat::Gcz},
      {"gcz_reversed", head_bytes({0xB1, 0x0B, 0xC0, 0x01}, false), BlobFormat::Unknown},
      {"wia_version2", head_bytes({'W', 'I', 'A', 2}, false), BlobFormat::Unknown},
      {"no_magic", head_bytes({}, false), BlobFormat::Unknown},
      {"magic_off_by_one", head_bytes({0, 0, 0, 0}, false), BlobFormat::Unknown},
      {"short_31", head_bytes({'C', 'I', 'S', 'O'}, false, 31), BlobFormat::Unknown},
      {"empty", {}, BlobFormat::Unknown},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(write_bytes(path, c.bytes));
    EXPECT_EQ(gc::detect_format(path), c.expected) << c.name;
  }
  // A path that does not exist, or one with an invalid UTF-8 byte, yields Unknown rather than an
  // error.
  EXPECT_EQ(gc::detect_format(dir.file("missing")), BlobFormat::Unknown);
  EXPECT_EQ(gc::detect_format(dir.file("bad\xFFutf8")), BlobFormat::Unknown);

  // The magic one byte late is not the magic.
  std::vector<uint8_t> shifted(64, 0);
  // Only offset 0x1C counts as the magic's place.
  gc::store_be32(&shifted[0x1D], 0xC2339F3Du);
  ASSERT_TRUE(write_bytes(dir.file("shifted"), shifted));
  EXPECT_EQ(gc::detect_format(dir.file("shifted")), BlobFormat::Unknown);
}

TEST(OpenBlob, RefusalsCarryTheirMessages) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, kUnrecognized},
      {"short_31", std::vector<uint8_t>(31, 0), kUnrecognized},
      {"random", head_bytes({1, 2, 3, 4}, false), kUnrecognized},
      {"wbfs", head_bytes({'W', 'B', 'F', 'S'}, true, 4096), kWbfs},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(write_bytes(path, c.bytes));
    // Presetting the error shows that each refusal overwrites it rather than appending or leaving
    // it.
    std::string error = "previous";
    EXPECT_EQ(gc::open_blob(path, error), nullptr) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  // Files that cannot be opened, and things that are not files, are named.
  std::filesystem::create_directories(dir.path() / "folder.iso");
  // A name that is not UTF-8 is shown with its stray byte escaped.
  const std::vector<std::pair<std::string, std::string>> named = {
      {dir.file("does_not_exist.iso"), "Could not open file: " + dir.file("does_not_exist.iso")},
      {dir.file("bad\xC3(name.iso"), "Could not open file: " + dir.file("bad\\xC3(name.iso")},
      {dir.file("folder.iso"), "not a regular file: " + dir.file("folder.iso")},
  };
  // Open failures name the path. The invalid byte 0xC3 appears as the text \xC3, and a directory
  // is refused as not a regular file.
  for (const auto& [path, text] : named) {
    std::string error;
    EXPECT_EQ(gc::open_blob(path, error), nullptr);
    EXPECT_EQ(error, text);
  }
}

TEST(OpenBlob, PlainImageWithOnlyTheMagicOpensAndLeavesErrorAlone) {
  TempDir dir;
  const std::string path = dir.file("bare.iso");
  ASSERT_TRUE(write_bytes(path, head_bytes({}, true, 100)));
  // On success the error argument is left as it was, and the reader's own error member starts
  // empty.
  std::string error = "untouched";
  auto reader = gc::open_blob(path, error);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(reader->format(), BlobFormat::Iso);
  // The reported size is the file length exactly, here 100, with no rounding to sectors.
  EXPECT_EQ(reader->size(), 100u);
  EXPECT_EQ(reader->describe(), "ISO (uncompressed)");
  EXPECT_EQ(reader->error, "");
}

TEST(PlainBlob, ReadsInsideTheFileAndRefusesEverythingElse) {
  TempDir dir;
  // Non-ASCII folder and file name: the image must open by its UTF-8 path.
  std::filesystem::create_directories(dir.path() / std::filesystem::u8path("f\xC3\xA4lle \xE6\x97\xA5"));
  const std::string path = dir.file("f\xC3\xA4lle \xE6\x97\xA5/d\xC3\xADsc \xF0\x9F\x8E\xAE.iso");
  std::vector<uint8_t> bytes = head_bytes({}, true, 5000);
  // Bytes from offset 32 onward get a position-dependent pattern so misplaced reads show up. The
  // header, including the magic at 0x1C, stays intact.
  for (size_t i = 32; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  ASSERT_TRUE(write_bytes(path, bytes));

  std::string error;
  auto reader = gc::open_blob(path, error);
  ASSERT_NE(reader, nullptr) << error;
  ASSERT_EQ(reader->size(), bytes.size());
  const uint64_t size = bytes.size();

  std::vector<uint8_t> buffer(bytes.size());
  ASSERT_TRUE(reader->read(0, buffer.data(), size));
  EXPECT_EQ(buffer, bytes);
  uint8_t last = 0;
  ASSERT_TRUE(reader->read(size - 1, &last, 1));
  EXPECT_EQ(last, bytes.back());
  ASSERT_TRUE(reader->read(1234, buffer.data(), 100));
  EXPECT_EQ(0, std::memcmp(buffer.data(), &bytes[1234], 100));
  // Zero-length reads succeed at the very end of the file and with a null buffer.
  EXPECT_TRUE(reader->read(size, buffer.data(), 0));
  EXPECT_TRUE(reader->read(0, nullptr, 0));
  EXPECT_EQ(reader->error, "");

  struct Bad {
    uint64_t offset, length;
  } bad[] = {
      {size - 1, 2},         // one byte past the end
      {size, 1},
      {size + 1, 0},         // empty read beyond the end
      {1, UINT64_MAX},       // offset + length wraps
      {UINT64_MAX, 1},
  };
  for (const Bad& b : bad) {
    // Clearing the error first proves each failed read sets "read error" itself. {1, UINT64_MAX}
    // wraps offset + length to 0 in 64-bit arithmetic, so a bounds check must not rely on that
    // sum.
    reader->error.clear();
    EXPECT_FALSE(reader->read(b.offset, buffer.data(), b.length)) << b.offset << "+" << b.length;
    EXPECT_EQ(reader->error, "read error");
  }
}

TEST(FormatText, NamesAndSizes) {
  const std::pair<int, const char*> names[] = {{0, "unknown"}, {1, "ISO"},  {2, "CISO"}, {3, "GCZ"},
                                               {4, "WIA"},     {5, "RVZ"},  {6, "WBFS"}, {7, "unknown"},
                                               {-1, "unknown"}};
  // Values 1 to 6 have names; values outside the enum, such as 7 or -1 cast in, give "unknown".
  for (const auto& [value, text] : names) EXPECT_EQ(gc::format_name(static_cast<BlobFormat>(value)), text);

  // Exact multiples of 1 MiB print in MiB, and anything else prints whole KiB rounded down. So
  // 1572864 gives 1536 KiB, 1048577 gives 1024 KiB, 1000 gives 0 KiB, and 0 also gives "0 KiB".
  const std::pair<uint64_t, const char*> sizes[] = {
      {2097152, "2 MiB"},     {32768, "32 KiB"},  {1572864, "1536 KiB"}, {1000, "0 KiB"},
      {0, "0 KiB"},           {1048576, "1 MiB"}, {1048575, "1023 KiB"}, {1048577, "1024 KiB"},
      {1ull << 40, "1048576 MiB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(gc::size_text(bytes), text) << bytes;
}

}  // namespace
