// One standard disc stored plain, as CISO and as GCZ: the same image digest,
// the same extracted files byte for byte, and the same discutil info report
// apart from its format line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "disc/verify.h"
#include "platform/platform.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"
#include "tests/support/file_tree.h"
#include "tests/support/gcz_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/discutil/commands.h"

namespace {

namespace fs = std::filesystem;

// Pairs an image file in the shared directory with the exact format line that discutil info is
// expected to print for it.
struct Container {
  const char* file;
  const char* format_line;
};

// The five image files are written once per suite into one shared temporary directory and only
// read by the tests, so each test may assume they exist and are unchanged.
class ContainerEquivalence : public ::testing::Test {
 protected:
  // Builds the standard disc once and stores it plain and in four containers: default CISO, 16 KiB
  // CISO with a short last block, default GCZ, and 12 KiB GCZ mixing stored and compressed blocks.
  // A failed ASSERT returns from here early, leaving the later files unwritten.
  static void SetUpTestSuite() {
    dir_ = new tl::test::TempDir;
    const std::vector<uint8_t> image = tl::test::build_disc_bytes(tl::test::standard_disc());
    ASSERT_TRUE(tl::test::write_bytes(dir_->file("game.iso"), image));
    ASSERT_TRUE(tl::test::write_ciso(image, dir_->file("game.ciso")));
    tl::test::CisoOptions ciso;
    ciso.block_size = 0x4000;
    ciso.short_last_block = true;
    ASSERT_TRUE(tl::test::write_ciso(image, dir_->file("short.ciso"), ciso));
    ASSERT_TRUE(tl::test::write_gcz(image, dir_->file("game.gcz")));
    tl::test::GczOptions gcz;
    gcz.block_size = 0x3000;  // the image is not a multiple: a short last block
    // Blocks 0, 5, 10 and so on are forced to be stored, so stored blocks sit between compressed
    // ones across the whole image.
    gcz.force_stored = [](uint32_t block) { return block % 5 == 0; };
    ASSERT_TRUE(tl::test::write_gcz(image, dir_->file("odd.gcz"), gcz));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Valid only between suite setup and teardown, while dir_ points at the directory.
  static std::string path(const Container& c) { return dir_->file(c.file); }

  static tl::test::TempDir* dir_;
  const Container plain_{"game.iso", "format ISO (uncompressed)"};
  const std::vector<Container> containers_ = {
      {"game.ciso", "format CISO, 32 KiB blocks"},
      {"short.ciso", "format CISO, 16 KiB blocks"},
      {"game.gcz", "format GCZ (zlib), 16 KiB blocks"},
      {"odd.gcz", "format GCZ (zlib), 12 KiB blocks"},
  };
};

tl::test::TempDir* ContainerEquivalence::dir_ = nullptr;

// Opens any supported container through open_disc and hashes the whole image. On failure it
// records the error and returns an empty string, so the comparison fails instead of dereferencing
// null.
std::string image_digest(const std::string& path) {
  std::string error;
  auto disc = gc::open_disc(path, error);
  EXPECT_NE(disc, nullptr) << path << ": " << error;
  return disc ? disc->hash_image({}) : "";
}

// Runs discutil info with stdout and stderr sent to capture files, then rewinds stdout and splits
// it at each newline. Text after the last newline is dropped. Returns no lines when a capture file
// cannot be opened.
std::vector<std::string> info_lines(const std::string& image, const std::string& capture) {
  std::FILE* out = platform::open_file(capture + ".out", "w+b");
  std::FILE* err = platform::open_file(capture + ".err", "w+b");
  EXPECT_TRUE(out && err);
  std::vector<std::string> lines;
  if (!out || !err) return lines;
  EXPECT_EQ(run_discutil({"discutil", "info", image}, out, err), 0);
  // Flushing before rewinding makes the buffered report visible to the reads below.
  std::fflush(out);
  std::rewind(out);
  std::string line;
  for (int c; (c = std::fgetc(out)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  std::fclose(out);
  std::fclose(err);
  return lines;
}

TEST_F(ContainerEquivalence, SameImageDigest) {
  const std::string expected = image_digest(path(plain_));
  // A 40-character digest, the hex length of a SHA-1, keeps the test from passing on empty
  // strings.
  ASSERT_EQ(expected.size(), 40u);
  for (const Container& c : containers_) {
    EXPECT_EQ(image_digest(path(c)), expected) << c.file;
    const gc::VerifyResult result = gc::verify_disc(path(c), {}, {});
    EXPECT_EQ(result.sha1, expected) << c.file;
  }
}

TEST_F(ContainerEquivalence, SameExtractedFiles) {
  auto extract = [](const std::string& image, const std::string& out) {
    std::string error;
    auto disc = gc::open_disc(image, error);
    EXPECT_NE(disc, nullptr) << error;
    if (disc) {
      EXPECT_TRUE(gc::extract_disc(*disc, out, error, {})) << image << ": " << error;
    }
  };
  const std::string plain_out = dir_->file("out_plain");
  extract(path(plain_), plain_out);
  const auto expected = tl::test::read_tree(platform::path_from_utf8(plain_out));
  // More than eight entries keeps the per-file comparison from passing on an empty or near-empty
  // extraction.
  ASSERT_GT(expected.size(), 8u);
  for (const Container& c : containers_) {
    const std::string out = dir_->file(std::string("out_") + c.file);
    extract(path(c), out);
    const auto got = tl::test::read_tree(platform::path_from_utf8(out));
    EXPECT_EQ(got.size(), expected.size()) << c.file;
    for (const auto& [name, bytes] : expected) {
      auto it = got.find(name);
      ASSERT_NE(it, got.end()) << c.file << " lacks " << name;
      EXPECT_TRUE(it->second == bytes) << c.file << ": " << name << " differs";
    }
  }
}

TEST_F(ContainerEquivalence, DiscutilInfoDiffersOnlyInTheFormatLine) {
  std::vector<std::string> expected = info_lines(path(plain_), dir_->file("plain_info"));
  ASSERT_GT(expected.size(), 3u);
  // format_index starts past the end, so the ASSERT below fails when the plain report has no
  // format line.
  size_t format_index = expected.size();
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] == plain_.format_line) format_index = i;
  ASSERT_LT(format_index, expected.size());
  for (const Container& c : containers_) {
    std::vector<std::string> lines = info_lines(path(c), dir_->file(std::string(c.file) + "_info"));
    ASSERT_EQ(lines.size(), expected.size()) << c.file;
    EXPECT_EQ(lines[format_index], c.format_line);
    // Replacing the checked line lets the whole-report comparison ignore only the format line.
    lines[format_index] = plain_.format_line;
    EXPECT_EQ(lines, expected) << c.file;
  }
}

}  // namespace
