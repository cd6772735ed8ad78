// tinlantern's commands run in-process on a folder laid out like an
// installation: arguments, help, exit codes, the errors of an empty folder,
// remembering a verified image, and the progress display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/verify.h"
#include "launcher/app.h"
#include "platform/path_text.h"
#include "platform/program.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"
#include "tl_version.h"
#include "tools/tinlantern/commands.h"
#include "tools/tinlantern/progress.h"

namespace {

// Flushes so that anything still buffered reaches the file, then rewinds because writing left the
// position at the end. It reads 4096-byte blocks until fread returns 0, so the result is
// everything written since the file was opened.
std::string read_back(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Puts the program name in front so args looks like a full command line. Runs the command
// in-process with both streams going to temporary files, and reads each file back before closing
// it, since a tmpfile is deleted when it is closed.
Outcome run(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "tinlantern");
  ConsoleIo io;
  io.out = std::tmpfile();
  io.err = std::tmpfile();
  Outcome r;
  r.code = run_tinlantern(args, dir, io);
  r.out = read_back(io.out);
  r.err = read_back(io.err);
  std::fclose(io.out);
  std::fclose(io.err);
  return r;
}

// rfind starting at position 0 can only match at the very beginning, so this is a prefix test; an
// empty prefix always matches.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(TinlanternCommands, BadArgumentsAreUsageErrors) {
  tl::test::TempDir dir;
  // Each case is a malformed command line: no command, an unknown one, a missing, extra or empty
  // image, or an unexpected argument or option. All must exit with 2, print nothing on standard
  // output and show the general usage line on standard error.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"verify"},
      {"verify", "a.iso", "b.iso"},
      {"verify", ""},
      {"install", "a.iso", "b.iso"},
      {"build", "now"},
      {"play", "--window"},
      {"status", "-v"},
  };
  for (const std::vector<std::string>& args : cases) {
    // The empty case has no args[0], so it gets its own label instead of indexing an empty vector.
    SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
    Outcome r = run(dir.path().string(), args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: tinlantern <command> [arguments]\n"), std::string::npos) << r.err;
  }
  // For an unknown command, the error naming it comes first, ahead of the usage text.
  EXPECT_TRUE(starts_with(run(dir.path().string(), {"frobnicate"}).err, "error: unknown command \"frobnicate\"\n"));
}

TEST(TinlanternCommands, HelpForTheProgramAndEachCommand) {
  tl::test::TempDir dir;
  Outcome r = run(dir.path().string(), {"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(starts_with(r.out, "usage: tinlantern <command> [arguments]\n")) << r.out;
  // Each command's help starts with that command's own usage line and writes nothing to standard
  // error.
  for (const char* command : {"verify", "install", "build", "play", "status"}) {
    SCOPED_TRACE(command);
    r = run(dir.path().string(), {command, "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(starts_with(r.out, std::string("usage: tinlantern ") + command)) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // Help wins over other arguments and touches nothing.
  r = run(dir.path().string(), {"install", "missing.iso", "--help"});
  EXPECT_EQ(r.code, 0);
  // No launcher.ini shows that install neither ran nor remembered missing.iso.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "launcher.ini"));
}

TEST(TinlanternCommands, VersionIsTheProjectsAndTouchesNothing) {
  tl::test::TempDir dir;
  // The project's version as CMake knows it: three numbers.
  const std::string version = TL_VERSION;
  // Exactly two dots and nothing but digits and dots means three dot-separated numbers; a suffix
  // such as a dash-tag fails the second check.
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
  Outcome r = run(dir.path().string(), {"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "tinlantern (Tin Lantern) " + version + "\n");
  EXPECT_EQ(r.err, "");
  // The folder stays empty, so --version neither creates nor writes settings.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TinlanternCommands, EmptyFolderReportsWhatIsMissing) {
  tl::test::TempDir dir;
  const std::string d = dir.path().string();
  const std::string missing = dir.file("missing.iso");
  // Never cut to what the launcher's path field holds, never verified in part.
  const std::string too_long = dir.file(std::string(1100, 'p') + ".iso");
  const std::string too_long_error =
      "error: The path is too long (" + std::to_string(too_long.size()) + " bytes; at most 1023).\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Every command that needs something the empty folder lacks fails with code 1 and a single error
  // line. The missing-image messages are taken from verify_disc itself, so the test follows its
  // wording instead of copying it.
  const Case cases[] = {
      {{"verify", too_long}, too_long_error},
      {{"install", too_long}, too_long_error},
      {{"play"}, "error: the game is not installed (tinlantern install <image>)\n"},
      {{"play", "--fullscreen"}, "error: the game is not installed (tinlantern install <image>)\n"},
      {{"build"}, "error: no usable build kit in " + d + "/build-kit (kit.ini missing or incomplete)\n"},
      {{"install"}, "error: no disc image given and none remembered (tinlantern install <image>)\n"},
      {{"verify", missing}, "error: " + gc::verify_disc(missing, {}, {}).message + "\n"},
      {{"install", missing}, "error: " + gc::verify_disc(missing, {}, {}).message + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Outcome r = run(d, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // A rejected image is not remembered.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "launcher.ini"));

  // status still succeeds on an empty folder, marking each item none or no and naming where
  // kit.ini was looked for.
  Outcome r = run(d, {"status"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "disc: none\nverification: none\ninstalled: no\nbuilt: no\nkit: none (" + d +
                       "/build-kit/kit.ini missing or incomplete)\ncompiler: none\nversion: " TL_VERSION "\n");
}

TEST(TinlanternCommands, VerifyRemembersAnAcceptedImageAsTheLauncherDoes) {
  tl::test::TempDir dir;
  const std::string d = dir.path().string();
  const std::string image = dir.file("gus.iso");
  // Every later step reads this image, so the test stops if it cannot be written.
  ASSERT_TRUE(tl::test::write_disc(tl::test::standard_disc(), image));
  const gc::VerifyResult expected = gc::verify_disc(image, {}, {});
  // No known dumps are passed, so the image is read but reported Unverified. The exact output
  // expected below depends on that status.
  ASSERT_EQ(expected.status, gc::VerifyStatus::Unverified);

  Outcome r = run(d, {"verify", image});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, expected.message + "\ndisc: GQXE7W \"Gallant Gus: Far Quest\" (" + expected.format + ")\nsha1: " +
                       expected.sha1 + "\n");
  {
    // A fresh LauncherApp loads the folder's launcher.ini, so this checks that verify saved the
    // path and sha1 in the launcher's own format without marking the game installed. The scope
    // ends the app before the next run.
    launcher::LauncherApp app(d);
    EXPECT_EQ(app.settings.rom_path, image);
    EXPECT_EQ(app.settings.rom_sha1, expected.sha1);
    EXPECT_FALSE(app.settings.installed);
  }
  r = run(d, {"status"});
  EXPECT_TRUE(starts_with(r.out, "disc: " + image + "\nverification: accepted earlier (sha1 " + expected.sha1 +
                                     "); not installed from it yet\ninstalled: no\n"))
      << r.out;

  // Without a build kit, install copies the remembered image's files only.
  r = run(d, {"install"});
  // Without an argument, install uses the remembered image and verifies it again, so the verify
  // lines repeat. It copies the files and reports the missing kit as a note, still exiting with 0.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, expected.message + "\ndisc: GQXE7W \"Gallant Gus: Far Quest\" (" + expected.format +
                       ")\nsha1: " + expected.sha1 + "\nGame data installed.\nNo build kit next to tinlantern (" + d +
                       "/build-kit/kit.ini): the game was not built.\n");
  // main.dol under game_data/sys shows the disc's files were extracted.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "game_data" / "sys" / "main.dol"));
  r = run(d, {"play"});
  EXPECT_EQ(r.code, 1);
  // play needs the built executable, named with the platform's executable suffix, so before any
  // build it fails with code 1.
  EXPECT_EQ(r.err, std::string("error: TinLantern-Game") + platform::exe_suffix() +
                       " was not found next to tinlantern (tinlantern build)\n");
}

// A folder and an image whose names are not UTF-8 (Latin-1 "é"): status reads
// the settings there and shows both names with the stray byte escaped.
TEST(TinlanternCommands, StatusShowsNamesThatAreNotUtf8Escaped) {
  tl::test::TempDir dir;
  const std::string d = dir.path().string() + "/Jeux \xE9t\xE9";
  // Some file systems refuse names that are not valid UTF-8; there the test is skipped rather than
  // failed.
  if (!platform::is_openable_path(d)) GTEST_SKIP() << "this system takes no such name";
  ASSERT_TRUE(std::filesystem::create_directory(d));
  const std::string image = d + "/gus \xE9.iso";
  ASSERT_TRUE(tl::test::write_disc(tl::test::standard_disc(), image));
  Outcome r = run(d, {"verify", image});
  ASSERT_EQ(r.code, 0) << r.err;

  r = run(d, {"status"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Each stray byte is expected to be shown as a backslash, x and two hex digits, with the
  // temporary folder's own part unchanged.
  const std::string shown = dir.path().string() + "/Jeux \\xE9t\\xE9";
  EXPECT_TRUE(starts_with(r.out, "disc: " + shown + "/gus \\xE9.iso\nverification: accepted earlier")) << r.out;
  EXPECT_NE(r.out.find("kit: none (" + shown + "/build-kit/kit.ini missing or incomplete)\n"), std::string::npos)
      << r.out;
}

// Without a terminal, a line is written only when the text changes or the percentage enters a new
// tenth. 19 of 200 is 9%, still in the first tenth, so copying shows only 0% and 50%. 2000 of 1000
// is clamped to 100%, the same as the line before it, so nothing more is written.
TEST(TinlanternProgress, PlainLinesAtEachStepAndTenth) {
  std::FILE* file = std::tmpfile();
  ProgressView view(file, false);
  view.update("Copying the game files", 0, 200);
  view.update("Copying the game files", 19, 200);  // still the first tenth
  view.update("Copying the game files", 100, 200);
  view.update("Compiling the game (1 of 2 files)", 0, 0);  // a total of 0 counts as 1
  view.update("Compiling the game (2 of 2 files)", 1000, 1000);
  view.update("Compiling the game (2 of 2 files)", 2000, 1000);  // past the end shows 100 %
  view.finish();
  EXPECT_EQ(read_back(file),
            "Copying the game files: 0%\nCopying the game files: 50%\nCompiling the game (1 of 2 files): 0%\n"
            "Compiling the game (2 of 2 files): 100%\n");
  std::fclose(file);
}

// On a terminal, each draw starts with a carriage return and ends with the erase-to-end-of-line
// escape, overwriting the previous bar. The 30-character bar fills in proportion: 1 of 2 gives 15
// '#'. finish only adds the closing newline.
TEST(TinlanternProgress, TerminalBarRedrawnInPlaceThenEndsItsLine) {
  std::FILE* file = std::tmpfile();
  ProgressView view(file, true);
  view.update("Linking", 1, 2);
  view.update("Linking", 1, 2);  // unchanged: not drawn again
  view.update("Done", 3, 3);
  view.finish();
  EXPECT_EQ(read_back(file), "\r[###############---------------]  50% Linking\033[K"
                             "\r[##############################] 100% Done\033[K\n");
  std::fclose(file);
}

}  // namespace
