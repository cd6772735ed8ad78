// Renames and flushes that the installs rely on: a rename either happens
// whole or leaves both names as they were, and flushing reports what it
// could not reach. (Whether the data survives a power cut cannot be checked
// here; these show the calls do what they say.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::string text;
  std::string error;
  platform::read_regular_file(platform::path_to_utf8(path), 1 << 20, text, error);
  return error.empty() && fs::is_regular_file(path) ? text : "<" + std::string(fs::exists(path) ? "not a file" : "missing") + ">";
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(platform::write_file_replacing(platform::path_to_utf8(path), text));
}

TEST(FileSync, RenamesHappenWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // made before the rename
    std::string from, to;
    bool moves;
    std::string check, expected;  // a file read afterwards
  };
  const std::vector<Case> cases = {
      {"a file over a file", {{"a", "new"}, {"b", "old"}}, "a", "b", true, "b", "new"},
      {"a folder to a free name", {{"d/x", "in d"}}, "d", "e", true, "e/x", "in d"},
      {"a folder over a full folder", {{"d/x", "in d"}, {"e/y", "in e"}}, "d", "e", false, "e/y", "in e"},
      {"a missing file", {{"b", "old"}}, "a", "b", false, "b", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tl::test::TempDir dir;
    for (const auto& [name, text] : c.files) write(dir.path() / name, text);
    const std::error_code error =
        platform::rename_path(platform::path_to_utf8(dir.path() / c.from), platform::path_to_utf8(dir.path() / c.to));
    EXPECT_EQ(!error, c.moves) << error.message();
    EXPECT_EQ(fs::exists(dir.path() / c.from), !c.moves && c.from != "a");
    EXPECT_EQ(read(dir.path() / c.check), c.expected);
  }
}

TEST(FileSync, FlushingSaysWhatItCouldNotReach) {
  tl::test::TempDir dir;
  write(dir.path() / "tree/sys/main.dol", "dol");
  write(dir.path() / "tree/files/a/b/c.bin", "c");
  const std::string tree = platform::path_to_utf8(dir.path() / "tree");
  EXPECT_FALSE(platform::sync_tree(tree));
  EXPECT_FALSE(platform::sync_path(tree + "/sys/main.dol"));
  EXPECT_FALSE(platform::sync_folder(tree));
  EXPECT_EQ(platform::sync_path(tree + "/sys"), std::errc::invalid_argument);
  EXPECT_EQ(platform::sync_path(tree + "/missing"), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(platform::sync_tree(tree + "/missing"));
}

}  // namespace
