#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/settings.h"
#include "platform/platform.h"
#include "tests/launcher/install_folder.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using launcher::LauncherSettings;

using tl::test::read_text_file;

bool write_raw(const std::string& path, const std::string& text) {
  return tl::test::write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

struct ReadCase {
  const char* name;
  std::string file;
  LauncherSettings expected;
};

LauncherSettings with(void (*change)(LauncherSettings&)) {
  LauncherSettings s;
  change(s);
  return s;
}

TEST(Settings, ReadingRules) {
  // Every key set: what both line-end forms of the same file read as.
  const LauncherSettings every_key = with([](LauncherSettings& s) {
    s.rom_path = "/d/g.iso";
    s.rom_sha1 = "abc";
    s.game_id = "GQXE7W";
    s.installed = true;
    s.close_on_launch = false;
    s.fullscreen = true;
  });
  const std::vector<ReadCase> cases = {
      {"line feeds",
       "rom_path=/d/g.iso\nrom_sha1=abc\ngame_id=GQXE7W\ninstalled=1\nclose_on_launch=0\nfullscreen=1\n",
       every_key},
      {"carriage returns and line feeds, no final line end",
       "rom_path=/d/g.iso\r\nrom_sha1=abc\r\ngame_id=GQXE7W\r\ninstalled=1\r\nclose_on_launch=0\r\nfullscreen=1",
       every_key},
      {"only the digit 1 is true",
       "installed=true\nclose_on_launch=01\nfullscreen= 1\n", with([](LauncherSettings& s) {
         s.close_on_launch = false;
       })},
      {"empty value is false and an empty text",
       "close_on_launch=\nrom_path=\n", with([](LauncherSettings& s) { s.close_on_launch = false; })},
      {"spaces around the key make it unknown",
       "fullscreen =1\n installed=1\n", LauncherSettings{}},
      {"first equals sign splits", "rom_path=/a=b/c==d.iso\n",
       with([](LauncherSettings& s) { s.rom_path = "/a=b/c==d.iso"; })},
      {"later line wins", "game_id=AAAAAA\ngame_id=BBBBBB\n", with([](LauncherSettings& s) { s.game_id = "BBBBBB"; })},
      {"junk lines are skipped, later lines still read",
       "\n\nno equals sign\nROM_PATH=/upper\nunknown=1\n=1\nrom_sha1=ff\n",
       with([](LauncherSettings& s) { s.rom_sha1 = "ff"; })},
  };
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_raw(path, c.file));
    LauncherSettings s;
    ASSERT_TRUE(launcher::load_settings(s, path));
    EXPECT_EQ(s.rom_path, c.expected.rom_path);
    EXPECT_EQ(s.rom_sha1, c.expected.rom_sha1);
    EXPECT_EQ(s.game_id, c.expected.game_id);
    EXPECT_EQ(s.installed, c.expected.installed);
    EXPECT_EQ(s.close_on_launch, c.expected.close_on_launch);
    EXPECT_EQ(s.fullscreen, c.expected.fullscreen);
  }
}

TEST(Settings, MissingFileLeavesTheRecordAlone) {
  tl::test::TempDir dir;
  LauncherSettings s;
  s.rom_path = "kept";
  s.fullscreen = true;
  EXPECT_FALSE(launcher::load_settings(s, dir.file("launcher.ini")));
  EXPECT_EQ(s.rom_path, "kept");
  EXPECT_TRUE(s.fullscreen);
  EXPECT_TRUE(s.close_on_launch);
}

TEST(Settings, WritesSixLinesInOrderAndDropsUnknownKeys) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  ASSERT_TRUE(write_raw(path, "unknown=7\nrom_path=/old\n"));
  LauncherSettings s;
  ASSERT_TRUE(launcher::load_settings(s, path));
  s.rom_path = "/games/gro\xC3\x9F/disc=1.iso";
  s.rom_sha1 = std::string(40, 'a');
  s.game_id = "GQXE7W";
  s.installed = true;
  ASSERT_TRUE(launcher::save_settings(s, path));
  EXPECT_EQ(read_text_file(path), "rom_path=/games/gro\xC3\x9F/disc=1.iso\nrom_sha1=" + std::string(40, 'a') +
                                      "\ngame_id=GQXE7W\ninstalled=1\nclose_on_launch=1\nfullscreen=0\n");
  LauncherSettings back;
  back.close_on_launch = false;
  ASSERT_TRUE(launcher::load_settings(back, path));
  EXPECT_EQ(back.rom_path, s.rom_path);
  EXPECT_TRUE(back.installed);
  EXPECT_TRUE(back.close_on_launch);
  // Only the settings file is left in the folder: no temporary file stays.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Settings, FailedWriteKeepsThePreviousFile) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  const std::string previous = "rom_path=/previous.iso\ninstalled=1\n";
  ASSERT_TRUE(write_raw(path, previous));
  // Something that is not a file stands where the new contents would be
  // written, so the write fails before the old file is touched.
  std::filesystem::create_directory(platform::path_from_utf8(path + ".new"));
  LauncherSettings s;
  s.rom_path = "/new.iso";
  EXPECT_FALSE(launcher::save_settings(s, path));
  EXPECT_EQ(read_text_file(path), previous);

  // A folder in place of the settings file: nothing can replace it.
  std::filesystem::remove(platform::path_from_utf8(path + ".new"));
  const std::string folder = dir.file("folder.ini");
  std::filesystem::create_directory(platform::path_from_utf8(folder));
  std::filesystem::create_directory(platform::path_from_utf8(folder + "/inside"));
  EXPECT_FALSE(launcher::save_settings(s, folder));
  EXPECT_TRUE(std::filesystem::is_directory(platform::path_from_utf8(folder + "/inside")));
  EXPECT_FALSE(std::filesystem::exists(platform::path_from_utf8(folder + ".new")));
}

}  // namespace
