/*
 * Tests how the launcher's settings file is read and written. The reading cases cover the two
 * line-end forms, "1" as the only true value, the split at the first equals sign, a later line
 * winning and junk lines being skipped. The writing cases cover the six lines in a fixed order, a
 * seventh line only for a differing installed disc, and values refused when they would span lines.
 * Each save goes through an exclusively created temporary file beside the target, and that file is
 * gone afterwards, even with concurrent writers, failed writes or unreadable targets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/settings.h"
#include "platform/platform.h"
#include "tests/launcher/install_folder.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using launcher::LauncherSettings;

using tl::test::read_text_file;

// Writes the bytes exactly as given, with no line-end translation, so the carriage-return cases
// reach the reader as written.
bool write_raw(const std::string& path, const std::string& text) {
  return tl::test::write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// One reading case: the raw file text and the whole record it must load as. `expected` starts from
// a default record, so a key missing from the file must leave that field at its default.
struct ReadCase {
  const char* name;
  std::string file;
  LauncherSettings expected;
};

// Builds a default record and applies one change, so each case spells out only what differs from
// the defaults (close_on_launch true, the others false or empty).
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
         // A key that is present but not exactly "1" sets false. "01" turns close_on_launch from
         // its default true to false, while "true" and " 1" leave installed and fullscreen false,
         // as they already were.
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
  // Every case overwrites the same file and loads it into a fresh default record, so nothing
  // carries over from the previous case.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_raw(path, c.file));
    LauncherSettings s;
    std::string error;
    // Junk or unknown lines still count as a successful read with no error text.
    ASSERT_TRUE(launcher::load_settings(s, path, error));
    EXPECT_EQ(error, "");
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
  std::string error;
  // A missing file returns false but leaves the error empty, so the caller can tell a first start
  // from a real failure.
  EXPECT_FALSE(launcher::load_settings(s, dir.file("launcher.ini"), error));
  EXPECT_EQ(error, "");  // a first start: nothing to report
  EXPECT_EQ(s.rom_path, "kept");
  EXPECT_TRUE(s.fullscreen);
  // Never set above: true is the record's default, and the failed load did not reset it.
  EXPECT_TRUE(s.close_on_launch);
}

TEST(Settings, WritesSixLinesInOrderAndDropsUnknownKeys) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  // The unknown key is read and then lost on the next save, because only the known keys are
  // written.
  ASSERT_TRUE(write_raw(path, "unknown=7\nrom_path=/old\n"));
  LauncherSettings s;
  std::string error;
  ASSERT_TRUE(launcher::load_settings(s, path, error));
  // UTF-8 bytes and an equals sign are written verbatim. Reading splits at the first '=', so
  // "disc=1.iso" comes back whole.
  s.rom_path = "/games/gro\xC3\x9F/disc=1.iso";
  s.rom_sha1 = std::string(40, 'a');
  s.game_id = "GQXE7W";
  s.installed = true;
  ASSERT_TRUE(launcher::save_settings(s, path, error)) << error;
  // The fixed order is rom_path, rom_sha1, game_id, installed, close_on_launch, fullscreen.
  // close_on_launch=1 is the default, and unknown=7 is gone.
  EXPECT_EQ(read_text_file(path), "rom_path=/games/gro\xC3\x9F/disc=1.iso\nrom_sha1=" + std::string(40, 'a') +
                                      "\ngame_id=GQXE7W\ninstalled=1\nclose_on_launch=1\nfullscreen=0\n");
  LauncherSettings back;
  // Starts false so that the true seen afterwards must come from the file.
  back.close_on_launch = false;
  ASSERT_TRUE(launcher::load_settings(back, path, error));
  EXPECT_EQ(back.rom_path, s.rom_path);
  EXPECT_TRUE(back.installed);
  EXPECT_TRUE(back.close_on_launch);
  // Only the settings file is left in the folder: no temporary file stays.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// The number of entries in a folder.
size_t entries_in(const std::filesystem::path& folder) {
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  return entries;
}

TEST(Settings, FailedWriteKeepsThePreviousFileAndSaysWhy) {
  // A folder in place of the settings file: nothing can replace it, and no
  // temporary file stays behind.
  tl::test::TempDir dir;
  // A non-empty folder at the target name means no rename can put the new file in its place.
  const std::string folder = dir.file("folder.ini");
  std::filesystem::create_directory(platform::path_from_utf8(folder));
  ASSERT_TRUE(write_raw(folder + "/inside", "x"));
  LauncherSettings s;
  s.rom_path = "/new.iso";
  std::string error;
  EXPECT_FALSE(launcher::save_settings(s, folder, error));
  // Only the prefix is checked; the text in parentheses is the system's reason and varies.
  EXPECT_EQ(error.rfind("cannot save settings: " + folder + " (", 0), 0u) << error;
  EXPECT_EQ(read_text_file(folder + "/inside"), "x");
  // Only the folder remains: the temporary file made for the failed save was removed.
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Each write goes through a temporary file of its own, created exclusively:
// whatever lies under the name earlier launchers used is not touched, and
// writers at the same time never mix their contents; one whole record wins
// and no temporary file stays.
TEST(Settings, EachWriterHasATemporaryFileOfItsOwn) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  // Stands for a file under the name earlier launchers used; it must survive untouched.
  const std::string elsewhere = path + ".new";
  ASSERT_TRUE(write_raw(elsewhere, "not settings\n"));
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  std::vector<std::string> texts;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    LauncherSettings s;
    // Each writer's path has a different length (200, 400, 600 or 800 x's), so any interleaving of
    // two writes would match none of the four expected texts.
    s.rom_path = "/writer" + std::to_string(w) + "/" + std::string(200 * (w + 1), 'x');
    s.rom_sha1 = std::string(40, static_cast<char>('a' + w));
    texts.push_back("rom_path=" + s.rom_path + "\nrom_sha1=" + s.rom_sha1 +
                    "\ngame_id=\ninstalled=0\nclose_on_launch=1\nfullscreen=0\n");
    // Each thread gets its own copy of the record and the path; only the failure counter is
    // shared.
    writers.emplace_back([s, path, &failures] {
      for (int i = 0; i < kWrites; ++i) {
        std::string error;
        if (!launcher::save_settings(s, path, error)) failures++;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string text = read_text_file(path);
  // The final file must equal one writer's complete text, not a blend.
  EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text.substr(0, 300);
  EXPECT_EQ(read_text_file(elsewhere), "not settings\n");
  // The settings file and the `.new` file; no temporary file is left from 160 saves.
  EXPECT_EQ(entries_in(dir.path()), 2u);  // the settings and the earlier launcher's file
}

// Names of the temporary files, as the clean-up after a killed writer knows
// them: the base, ".tmp" and six letters or digits.
TEST(Settings, TemporaryNamesAreKnownByTheirShape) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  std::string first, second;
  std::error_code error;
  // Two temporaries beside the same target must get different names, and both stay open at once.
  std::FILE* a = platform::create_temp_beside(path, first, error);
  ASSERT_NE(a, nullptr) << error.message();
  std::FILE* b = platform::create_temp_beside(path, second, error);
  ASSERT_NE(b, nullptr) << error.message();
  std::fclose(a);
  std::fclose(b);
  EXPECT_NE(first, second);
  for (const std::string& temp : {first, second}) {
    EXPECT_TRUE(platform::is_temp_name_of(platform::path_to_utf8(platform::path_from_utf8(temp).filename()),
                                          "launcher.ini"))
        << temp;
  }
  // Created exclusively: a name that is taken is never opened.
  EXPECT_EQ(platform::create_new_file(first, error), nullptr);
  // Exclusive creation fails with file_exists instead of opening the taken name.
  EXPECT_EQ(error, std::errc::file_exists);
  struct Name {
    const char* name;
    bool temp;
  };
  // The accepted shape is the base, ".tmp", then exactly six letters or digits. Five or seven
  // characters, a '-', or a longer base name all fail.
  for (const Name& n : {Name{"launcher.ini.tmpAbc123", true}, Name{"launcher.ini.tmp000000", true},
                        Name{"launcher.ini.tmpAbc12", false}, Name{"launcher.ini.tmpAbc1234", false},
                        Name{"launcher.ini.tmpAbc-23", false}, Name{"launcher.ini.new", false},
                        Name{"xlauncher.ini.tmpAbc123", false}, Name{"launcher.ini", false}}) {
    EXPECT_EQ(platform::is_temp_name_of(n.name, "launcher.ini"), n.temp) << n.name;
  }
  // Removes both temporaries, leaving the folder empty because launcher.ini itself was never
  // created; the return value is checked as false here.
  EXPECT_FALSE(platform::remove_temps_beside(path));
  EXPECT_EQ(entries_in(dir.path()), 0u);
}

// The disc the installed files came from is written only when it is not the
// remembered one, as a seventh line, and read back.
TEST(Settings, TheInstalledDiscIsWrittenOnlyWhenItDiffers) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  struct Case {
    bool installed;
    std::string installed_sha1;
    std::string extra_line;
    std::string installed_from;
  };
  // `remembered` is the disc in rom_sha1, and `previous` is a different disc the files may have
  // come from.
  const std::string remembered(40, 'b');
  const std::string previous(40, 'a');
  // The cases run in order: installed from another disc gives a seventh line; the same disc or an
  // empty value gives no line and falls back to the remembered disc; not installed gives an empty
  // result and no line, even with installed_sha1 set.
  for (const Case& c : {Case{true, previous, "installed_sha1=" + previous + "\n", previous},
                        Case{true, remembered, "", remembered}, Case{true, "", "", remembered},
                        Case{false, previous, "", ""}}) {
    SCOPED_TRACE(c.installed_sha1);
    LauncherSettings s;
    s.rom_sha1 = remembered;
    s.installed = c.installed;
    s.installed_sha1 = c.installed_sha1;
    EXPECT_EQ(launcher::installed_disc_sha1(s), c.installed_from);
    std::string error;
    ASSERT_TRUE(launcher::save_settings(s, path, error)) << error;
    // The seventh line, when written, comes after the six fixed lines.
    EXPECT_EQ(read_text_file(path), "rom_path=\nrom_sha1=" + remembered + "\ngame_id=\ninstalled=" +
                                        (c.installed ? "1" : "0") + "\nclose_on_launch=1\nfullscreen=0\n" +
                                        c.extra_line);
    LauncherSettings back;
    ASSERT_TRUE(launcher::load_settings(back, path, error));
    EXPECT_EQ(launcher::installed_disc_sha1(back), c.installed_from);
  }
}

// A value that would become more than one line is never written: the file
// keeps its six lines, the previous contents stay.
TEST(Settings, ValuesWithLineBreaksOrNulsAreRefused) {
  tl::test::TempDir dir;
  const std::string path = dir.file("launcher.ini");
  const std::string previous = "rom_path=/previous.iso\n";
  const std::vector<std::pair<const char*, std::string>> values = {
      {"line feed", "/games/a\ninstalled=1"},
      {"carriage return", "/games/a\r.iso"},
      {"NUL", std::string("/games/a\0b.iso", 14)},
  };
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write_raw(path, previous));
    EXPECT_FALSE(launcher::fits_one_line(value));
    // Each of the three text fields is tried on its own with the same bad value, and each time the
    // previous file must stay byte for byte.
    for (int field = 0; field < 3; ++field) {
      LauncherSettings s;
      (field == 0 ? s.rom_path : field == 1 ? s.rom_sha1 : s.game_id) = value;
      std::string error;
      EXPECT_FALSE(launcher::save_settings(s, path, error));
      EXPECT_EQ(error, "cannot save settings: " + path + " (a value holds a line break or a NUL character)");
      EXPECT_EQ(read_text_file(path), previous);
    }
  }
  // Spaces, '=' and multi-byte UTF-8 are not line breaks, so the value fits.
  EXPECT_TRUE(launcher::fits_one_line("/games/gro\xC3\x9F =1.iso"));
}

// Only a regular file of a sensible size is read; anything else is reported
// by name and leaves the record as it was.
TEST(Settings, UnreadableFilesAreReportedAndChangeNothing) {
  tl::test::TempDir dir;
  const std::string folder = dir.file("folder.ini");
  std::filesystem::create_directory(platform::path_from_utf8(folder));
  const std::string large = dir.file("large.ini");
  ASSERT_TRUE(write_raw(large, "rom_path=/large.iso\n"));
  // One byte over the limit is refused, while a file of exactly kSettingsFileLimit bytes is still
  // read, so the limit is inclusive.
  std::filesystem::resize_file(platform::path_from_utf8(large), launcher::kSettingsFileLimit + 1);
  const std::string at_limit = dir.file("limit.ini");
  ASSERT_TRUE(write_raw(at_limit, "rom_path=/limit.iso\n"));
  std::filesystem::resize_file(platform::path_from_utf8(at_limit), launcher::kSettingsFileLimit);
  struct Case {
    std::string path;
    bool read;
    std::string error;
    std::string rom_path;
  };
  const std::vector<Case> cases = {
      {folder, false, "cannot read settings: not a regular file: " + folder, "kept"},
      {large, false,
       "cannot read settings: " + large + " is larger than " + std::to_string(launcher::kSettingsFileLimit) + " bytes",
       "kept"},
      {at_limit, true, "", "/limit.iso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LauncherSettings s;
    // A failed read must leave this value; a successful one replaces it with the file's rom_path.
    s.rom_path = "kept";
    std::string error;
    EXPECT_EQ(launcher::load_settings(s, c.path, error), c.read);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s.rom_path, c.rom_path);
  }
}

}  // namespace
