/*
 * Tests disc extraction end to end. The support builder writes an image into a temporary folder,
 * open_disc reads it back, and extract_disc must write sys/ from the system area and files/ from
 * the file-system table. It must also report rising progress, stop on cancellation and name the
 * failing entry in its error text. Further cases check which entry paths is_safe_entry_path
 * accepts, that nothing lands outside the output folder or behind links already in it, and
 * write_file on its own. Each test has its own TempDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc/bytes.h"
#include "disc/extract.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using platform::read_whole_file;

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
  // There is no bounds check, so callers pass ranges that lie inside `bytes`.
  return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
}

bool exists(const std::string& utf8) { return fs::exists(platform::path_from_utf8(utf8)); }

// Every regular file below `root`, as UTF-8 paths relative to it with '/'.
std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string relative = platform::path_to_utf8(fs::relative(item.path(), root));
    // Windows separators become '/', so the expected lists read the same on every system.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    found.push_back(relative);
  }
  // The list is sorted because directory iteration order is unspecified.
  std::sort(found.begin(), found.end());
  return found;
}

struct ExtractFixture : ::testing::Test {
  tl::test::TempDir dir;
  std::string image = dir.file("disc.iso");
  // The output folder name contains a space and bytes above 0x7F, so extraction must carry such
  // UTF-8 names through.
  std::string out = dir.file("game data \xC3\xA4\xE6\x97\xA5");

  // Each call overwrites the image file before opening it. Failures use EXPECT because a helper
  // returning a value cannot ASSERT, so callers ASSERT on the result.
  std::unique_ptr<gc::DiscImage> open(const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(tl::test::write_bytes(image, bytes));
    std::string error;
    auto disc = gc::open_disc(image, error);
    EXPECT_TRUE(disc) << error;
    return disc;
  }
};

TEST_F(ExtractFixture, WritesSystemAreaAndEveryFileByteForByte) {
  const tl::test::DiscRecipe recipe = tl::test::standard_disc();
  const tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
  const std::vector<uint8_t> bytes = tl::test::build_disc_bytes(recipe);
  auto disc = open(bytes);
  ASSERT_TRUE(disc);

  // Progress counts only the bytes of file-system files, not the sys files, so the final total is
  // the sum of the recipe's file data sizes.
  uint64_t total_expected = 0;
  for (const auto& f : recipe.files) total_expected += f.data.size();
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  std::string error;
  ASSERT_TRUE(gc::extract_disc(*disc, out, error, [&](uint64_t done, uint64_t total) {
    calls.emplace_back(done, total);
    return true;
  })) << error;

  // The system area is cut at fixed offsets: 0x440 bytes from 0, then 0x2000 bytes from 0x440,
  // then the apploader from 0x2440 with its length taken from the layout.
  EXPECT_EQ(read_whole_file(out + "/sys/boot.bin"), slice(bytes, 0, 0x440));
  EXPECT_EQ(read_whole_file(out + "/sys/bi2.bin"), slice(bytes, 0x440, 0x2000));
  EXPECT_EQ(read_whole_file(out + "/sys/apploader.img"), slice(bytes, 0x2440, layout.apploader_size));
  EXPECT_EQ(read_whole_file(out + "/sys/main.dol"), recipe.dol);
  EXPECT_EQ(read_whole_file(out + "/sys/fst.bin"), slice(bytes, layout.fst_offset, layout.fst_size));
  for (const auto& f : recipe.files) {
    const std::string path = out + "/files/" + f.path;
    if (f.is_dir) {
      EXPECT_TRUE(fs::is_directory(platform::path_from_utf8(path))) << f.path;
    } else {
      EXPECT_TRUE(exists(path)) << f.path;
      EXPECT_EQ(read_whole_file(path), f.data) << f.path;
    }
  }

  ASSERT_FALSE(calls.empty());
  // `done` rises strictly from call to call, and the last call reports done equal to total.
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
  EXPECT_EQ(calls.back(), std::make_pair(total_expected, total_expected));

  // A second run overwrites what is there.
  ASSERT_TRUE(tl::test::write_bytes(out + "/files/zzz_last.txt", std::vector<uint8_t>(100000, 'x')));
  // A null callback is accepted.
  ASSERT_TRUE(gc::extract_disc(*disc, out, error, nullptr)) << error;
  EXPECT_EQ(read_whole_file(out + "/files/zzz_last.txt"), recipe.files.back().data);
}

TEST_F(ExtractFixture, EmptyFileSystemStillWritesSys) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.files.clear();
  auto disc = open(tl::test::build_disc_bytes(recipe));
  ASSERT_TRUE(disc);
  int calls = 0;
  std::string error;
  ASSERT_TRUE(gc::extract_disc(*disc, out, error, [&](uint64_t, uint64_t) { return ++calls, true; })) << error;
  // With no files the callback is never called, not even once with 0 of 0.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(files_below(platform::path_from_utf8(out)),
            (std::vector<std::string>{"sys/apploader.img", "sys/bi2.bin", "sys/boot.bin", "sys/fst.bin",
                                      "sys/main.dol"}));
  // files/ is created even when it stays empty.
  EXPECT_TRUE(fs::is_directory(platform::path_from_utf8(out + "/files")));
}

TEST_F(ExtractFixture, CancellationStopsAndKeepsThePartialFile) {
  const tl::test::DiscRecipe recipe = tl::test::standard_disc();
  auto disc = open(tl::test::build_disc_bytes(recipe));
  ASSERT_TRUE(disc);
  const uint64_t piece = 4 * 1024 * 1024;

  // Stop after the first full 4 MiB piece, which belongs to movies/intro.thp.
  uint64_t last_done = 0;
  std::string error;
  EXPECT_FALSE(gc::extract_disc(*disc, out, error, [&](uint64_t done, uint64_t) {
    // A call whose `done` grew by exactly 4 MiB since the previous call ends a full piece;
    // returning false there cancels.
    const bool whole_piece = done - last_done == piece;
    last_done = done;
    return !whole_piece;
  }));
  EXPECT_EQ(error, "Cancelled.");
  // The cancelled file stays on disk with the bytes written so far, exactly one piece.
  EXPECT_EQ(fs::file_size(platform::path_from_utf8(out + "/files/movies/intro.thp")), piece);
  // No later file is started after a cancel.
  EXPECT_FALSE(exists(out + "/files/zzz_last.txt"));

  // Cancelling on the very last call still fails, with the last file written.
  error.clear();
  // `done` equals `total` only on the final call, so this cancels after all data is written, yet
  // extraction still fails.
  EXPECT_FALSE(gc::extract_disc(*disc, out, error, [](uint64_t done, uint64_t total) { return done < total; }));
  EXPECT_EQ(error, "Cancelled.");
  EXPECT_EQ(read_whole_file(out + "/files/zzz_last.txt"), recipe.files.back().data);
}

TEST_F(ExtractFixture, ReadFailureNamesTheFileAndTheReaderError) {
  auto disc = open(tl::test::build_disc_bytes(tl::test::standard_disc()));
  ASSERT_TRUE(disc);
  // The image shrinks after the first file: the next file's data is gone.
  std::string error;
  EXPECT_FALSE(gc::extract_disc(*disc, out, error, [&](uint64_t, uint64_t) {
    std::error_code ec;
    // The resize repeats on every call, but only the first changes the file. If it fails, the
    // callback cancels, and the test fails on the message.
    fs::resize_file(platform::path_from_utf8(image), 0x3000, ec);
    return !ec;
  }));
  // The message gives the entry path within files/ and appends the reader's own error text in
  // parentheses.
  EXPECT_EQ(error, "I/O error while extracting audio/music/title.dsp (read error)");
}

TEST_F(ExtractFixture, ImageTooShortForSysFailsBeforeWriting) {
  // A hand-made disc of 4 KiB whose FST (just the root) lies inside the header area.
  std::vector<uint8_t> bytes(0x1000, 0);
  std::memcpy(bytes.data(), "GQXE7W", 6);
  gc::store_be32(&bytes[0x1C], 0xC2339F3Du);
  gc::store_be32(&bytes[0x424], 0x800);
  gc::store_be32(&bytes[0x428], 12);
  bytes[0x800] = 1;
  gc::store_be32(&bytes[0x808], 1);
  auto disc = open(bytes);
  ASSERT_TRUE(disc);
  std::string error;
  EXPECT_FALSE(gc::extract_disc(*disc, out, error, nullptr));
  EXPECT_EQ(error, "Failed to read system area of the disc.");
  // No file is written when the system area cannot be read in full.
  EXPECT_TRUE(files_below(platform::path_from_utf8(out)).empty());
}

TEST_F(ExtractFixture, OutputFolderThatCannotBeCreatedIsReported) {
  auto disc = open(tl::test::build_disc_bytes(tl::test::small_disc()));
  ASSERT_TRUE(disc);
  // A regular file at the output path makes creating any folder below it fail.
  ASSERT_TRUE(tl::test::write_bytes(out, {1, 2, 3}));  // a file where the folder should be
  std::string error;
  EXPECT_FALSE(gc::extract_disc(*disc, out, error, nullptr));
  // The system's own text for creating a folder below a file.
  std::error_code expected;
  // The expected text comes from the same failing call made here, so the test holds whatever
  // wording the system uses.
  fs::create_directory(platform::path_from_utf8(out) / "files", expected);
  ASSERT_TRUE(expected);
  EXPECT_EQ(error, "Could not create output folder: " + expected.message());

}

// A folder name that is not UTF-8 (Latin-1 here) is bytes to a POSIX system
// and is used as given; Windows, which takes UTF-16, refuses it untouched.
TEST_F(ExtractFixture, AFolderNameThatIsNotUtf8IsUsedWhereTheSystemTakesIt) {
  auto disc = open(tl::test::build_disc_bytes(tl::test::small_disc()));
  ASSERT_TRUE(disc);
  const std::string latin1 = dir.file("sch\xF6n");
  std::string error;
  // is_openable_path tells which behaviour this system has; each branch checks its own result.
  if (platform::is_openable_path(latin1)) {
    EXPECT_TRUE(gc::extract_disc(*disc, latin1, error, nullptr)) << error;
    EXPECT_TRUE(fs::is_regular_file(platform::path_from_utf8(latin1 + "/sys/main.dol")));
  } else {
    EXPECT_FALSE(gc::extract_disc(*disc, latin1, error, nullptr));
    EXPECT_EQ(error, "Could not create output folder: the folder name is not valid UTF-8");
    // On refusal nothing is created, not even the output folder.
    EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"disc.iso"}));
  }
}

TEST_F(ExtractFixture, ApploaderSizesComeFromItsHeader) {
  const tl::test::DiscRecipe recipe = tl::test::small_disc();
  const tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
  std::vector<uint8_t> bytes = tl::test::build_disc_bytes(recipe);
  {
    auto disc = open(bytes);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->read_apploader_bytes(), slice(bytes, 0x2440, layout.apploader_size));
  }
  // Sizes whose 32-bit sum wraps to a small number describe no real apploader.
  gc::store_be32(&bytes[0x2440 + 0x14], 0xFFFFFFF0u);
  // The two header words add to 0xFFFFFFF0 + 0x30 = 0x100000020, which is 0x20 in 32 bits.
  // read_apploader_bytes returns nothing rather than 0x20 bytes, and extraction then fails on the
  // system area.
  gc::store_be32(&bytes[0x2440 + 0x18], 0x30u);
  auto disc = open(bytes);
  ASSERT_TRUE(disc);
  EXPECT_TRUE(disc->read_apploader_bytes().empty());
  std::string error;
  EXPECT_FALSE(gc::extract_disc(*disc, out, error, nullptr));
  EXPECT_EQ(error, "Failed to read system area of the disc.");
}

TEST(ExtractPaths, SafeAndUnsafeEntryPaths) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"opening.bnr", true},
      {"data/level 1/map data.bin", true},
      {"gro\xC3\x9F\x65/\xE6\xB4\x9E.dat", true},
      {".hidden", true},
      {"a..b/..c", true},
      {"console.txt", true},
      {"COM10", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/../b", false},
      {"a/./b", false},
      {"a//b", false},
      {"a/", false},
      {"/etc/passwd", false},
      {"..\\..\\evil.txt", false},
      {"a\\..\\b", false},
      {"\\evil.txt", false},
      {"C:evil.txt", false},
      {"c:\\evil.txt", false},
      {"file.txt:stream", false},
      {"...", false},
      {"name.", false},
      {"name ", false},
      {"NUL", false},
      {"dir/con.txt", false},
      {"lpt1", false},
      {"bad\xFF.txt", false},
      {"over\xC0\xAFlong", false},
  };
  // Accepted are plain and multi-byte UTF-8 names, a leading dot, ".." inside a longer name, and
  // names that only begin like device names. Refused are empty, "." or ".." segments, empty
  // segments, a trailing or leading separator, backslash paths, drive prefixes, ':', names ending
  // in '.' or ' ', device names in any case, with an extension or below a folder, and malformed
  // UTF-8.
  for (const auto& c : cases) EXPECT_EQ(gc::is_safe_entry_path(c.path), c.safe) << c.path;
}

TEST_F(ExtractFixture, UnsafeNamesAreRefusedAndNothingLandsOutside) {
  const struct {
    const char* fixture_path;  // as given to the builder ('/' makes folders)
    const char* patch_to;      // replaces the entry's name in the FST, same length
    const char* message_path;
  } cases[] = {
      {"..", nullptr, ".."},
      {"../evil.txt", nullptr, ".."},  // the folder ".." itself is refused first
      {"sub/../../evil.txt", nullptr, "sub/.."},
      {"..\\..\\evil.txt", nullptr, "..\\..\\evil.txt"},
      {"C:evil.txt", nullptr, "C:evil.txt"},
      {"bad\xFF.txt", nullptr, "bad\\xFF.txt"},
      {"Xevil.txt", "/evil.txt", "/evil.txt"},
      {"Xtmp/evil.txt", "/tmp", "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_path);
    tl::test::DiscRecipe recipe = tl::test::small_disc();
    // first.txt comes first, so the test can show that entries before the refused one are
    // extracted.
    recipe.files.insert(recipe.files.begin(), {"first.txt", {'o', 'k'}});
    recipe.files.push_back({c.fixture_path, {'e', 'v', 'i', 'l'}});
    std::vector<uint8_t> bytes = tl::test::build_disc_bytes(recipe);
    // The builder cannot make a name starting with '/', so the name is built with 'X' and
    // overwritten in the FST name table with text of the same length, keeping every offset valid.
    if (c.patch_to) {
      const tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
      const size_t names = layout.fst_offset + layout.name_table_offset;
      // The first strlen(patch_to) bytes of fixture_path are replaced: "Xevil.txt" becomes
      // "/evil.txt" and "Xtmp" becomes "/tmp".
      const std::string from = std::string(c.fixture_path).substr(0, std::strlen(c.patch_to));
      auto at = std::search(bytes.begin() + names, bytes.begin() + layout.fst_offset + layout.fst_size, from.begin(),
                            from.end());
      ASSERT_NE(at, bytes.begin() + layout.fst_offset + layout.fst_size);
      std::copy(c.patch_to, c.patch_to + std::strlen(c.patch_to), at);
    }
    auto disc = open(bytes);
    ASSERT_TRUE(disc);
    const std::string folder = dir.file("out");
    std::string error;
    EXPECT_FALSE(gc::extract_disc(*disc, folder, error, nullptr));
    // The message gives the path up to the refused component, and bytes that are not valid UTF-8
    // are shown as \x escapes.
    EXPECT_EQ(error, std::string("Could not create ") + c.message_path + " (unsafe name in the file system table)");
    EXPECT_EQ(read_whole_file(folder + "/files/first.txt"), (std::vector<uint8_t>{'o', 'k'}));

    // Outside the output folder there is only the image.
    for (const std::string& f : files_below(dir.path()))
      EXPECT_TRUE(f == "disc.iso" || f.rfind("out", 0) == 0) << f;
    EXPECT_FALSE(exists(dir.file("evil.txt")));
    std::error_code ec;
    // The folder is removed so the next case starts without an output folder.
    fs::remove_all(platform::path_from_utf8(folder), ec);
  }
}

// Whatever the output folder already holds, nothing is written through a
// link in it: not through a folder link (at any depth, or sys/ and files/
// themselves), not through a file link (dangling or not), not into a file
// with another hard link.
TEST_F(ExtractFixture, NothingIsWrittenThroughLinksInTheOutputFolder) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.files.insert(recipe.files.begin(), {"first.txt", {'o', 'k'}});
  recipe.files.push_back({"link/inner.txt", {'e', 'v', 'i', 'l'}});
  auto disc = open(tl::test::build_disc_bytes(recipe));
  ASSERT_TRUE(disc);
  const fs::path elsewhere = dir.path() / "elsewhere";
  const fs::path folder = dir.path() / "out";
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};

  enum Plant { FolderLink, FileLink, DanglingLink, HardLink };
  const struct {
    const char* what;
    Plant plant;
    const char* at;  // below the output folder
    std::string error;
  } cases[] = {
      {"folder link named like a folder of the disc", FolderLink, "files/link", "Could not create link/inner.txt"},
      {"folder link one level down", FolderLink, "files/data", "Could not create data/config.txt"},
      {"sys is a link", FolderLink, "sys", "Failed to write system files."},
      {"files is a link", FolderLink, "files",
       "Could not create output folder: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message()},
      {"file link named like a file", FileLink, "files/first.txt", "Could not create first.txt"},
      {"file link in sys", FileLink, "sys/main.dol", "Failed to write system files."},
      {"dangling file link", DanglingLink, "files/first.txt", "Could not create first.txt"},
      {"hard link named like a file", HardLink, "files/first.txt", "Could not create first.txt"},
  };
  // Counts the cases whose link could be made, so the run fails if this platform could make none.
  int planted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Each case starts from an empty output folder and a fresh victim file.
    fs::remove_all(folder, ec);
    fs::remove_all(elsewhere, ec);
    fs::create_directories(elsewhere);
    ASSERT_TRUE(tl::test::write_bytes(platform::path_to_utf8(elsewhere / "victim.txt"), keep));
    const fs::path at = folder / c.at;
    fs::create_directories(at.parent_path());
    switch (c.plant) {
      case FolderLink: fs::create_directory_symlink(elsewhere, at, ec); break;
      case FileLink: fs::create_symlink(elsewhere / "victim.txt", at, ec); break;
      case DanglingLink: fs::create_symlink(elsewhere / "new.txt", at, ec); break;
      case HardLink: fs::create_hard_link(elsewhere / "victim.txt", at, ec); break;
    }
    // MinGW's std::filesystem cannot make symbolic links (under wine it
    // reports "not supported"); hard links it can, and those cases run there.
    if (ec == std::errc::function_not_supported) continue;
    ASSERT_FALSE(ec) << ec.message();
    ++planted;

    std::string error;
    EXPECT_FALSE(gc::extract_disc(*disc, platform::path_to_utf8(folder), error, nullptr));
    EXPECT_EQ(error, c.error);
    // elsewhere must still hold only victim.txt with its original bytes, so nothing was written or
    // created through the link.
    EXPECT_EQ(files_below(elsewhere), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(read_whole_file(platform::path_to_utf8(elsewhere / "victim.txt")), keep);
  }

  EXPECT_GE(planted, 1);

  // The output folder itself may be reached through a link: it is the
  // caller's choice.
  std::error_code ec;
  fs::remove_all(folder, ec);
  // The output folder path itself is a link to elsewhere. Extraction follows it, so the disc's
  // files end up in elsewhere.
  fs::create_directory_symlink(elsewhere, folder, ec);
  if (ec == std::errc::function_not_supported) return;
  ASSERT_FALSE(ec) << ec.message();
  std::string error;
  EXPECT_TRUE(gc::extract_disc(*disc, platform::path_to_utf8(folder), error, nullptr)) << error;
  EXPECT_EQ(read_whole_file(platform::path_to_utf8(elsewhere / "files/link/inner.txt")),
            (std::vector<uint8_t>{'e', 'v', 'i', 'l'}));
}

TEST(WriteFile, WritesAllBytesOrFails) {
  tl::test::TempDir dir;
  const std::vector<uint8_t> data = tl::test::pattern_bytes(100000, 9);
  ASSERT_TRUE(gc::write_file(dir.file("\xC3\xA9t\xC3\xA9.bin"), data.data(), data.size()));
  EXPECT_EQ(read_whole_file(dir.file("\xC3\xA9t\xC3\xA9.bin")), data);
  // A null pointer with length 0 still creates an empty file.
  EXPECT_TRUE(gc::write_file(dir.file("empty.bin"), nullptr, 0));
  EXPECT_TRUE(exists(dir.file("empty.bin")));
  // The parent folder is not created, so writing into a missing folder fails.
  EXPECT_FALSE(gc::write_file(dir.file("no such folder/x.bin"), data.data(), data.size()));
}

}  // namespace
