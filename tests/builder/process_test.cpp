#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "tests/builder/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using tl::test::TempDir;
using namespace tl::test::process;

TEST(Process, ReportsExitCodesAndAppendsOutputOfRepeatedRuns) {
  const TempDir dir;
  const std::string log = dir.file("job.log");
  int32_t code = -1;
  std::string error;

  platform::ProcessHandle first = platform::start_process({helper("exit_with"), "0", "first"}, platform::path_to_utf8(dir.path()), log, error);
  ASSERT_TRUE(first) << error;
  EXPECT_GT(first.id(), 0);
  ASSERT_TRUE(wait_for_end(first, code));
  EXPECT_EQ(code, 0);

  platform::ProcessHandle second =
      platform::start_process({helper("exit_with"), "3", "second"}, platform::path_to_utf8(dir.path()), log, error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(wait_for_end(second, code));
  EXPECT_EQ(code, 3);

  EXPECT_EQ(read_text(log), "first\nfirst (stderr)\nsecond\nsecond (stderr)\n");
}

TEST(Process, CrashAndKillGiveTheirExitCodes) {
  const TempDir dir;
  std::string error;
  int32_t code = 0;
  platform::ProcessHandle crash = platform::start_process({helper("crash")}, platform::path_to_utf8(dir.path()), dir.file("crash.log"), error);
  ASSERT_TRUE(crash) << error;
  ASSERT_TRUE(wait_for_end(crash, code));
  EXPECT_EQ(code, kCrashExitCode);

  platform::ProcessHandle sleeper =
      platform::start_process({helper("sleeper"), "60"}, platform::path_to_utf8(dir.path()), dir.file("sleep.log"), error);
  ASSERT_TRUE(sleeper) << error;
  EXPECT_FALSE(platform::poll_process(sleeper, code));
  platform::kill_process(sleeper);
  // Killing waits for the end, so the next look already sees it.
  ASSERT_TRUE(platform::poll_process(sleeper, code));
  EXPECT_EQ(code, kKilledExitCode);
}

TEST(Process, StartFailuresNameTheLogOrTheProgram) {
  const TempDir dir;
  std::string error;
  const std::string missing_log = dir.file("no such folder") + "/job.log";
  platform::ProcessHandle none = platform::start_process({helper("exit_with"), "0"}, platform::path_to_utf8(dir.path()), missing_log, error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "cannot create " + missing_log);

  const std::string missing_program = dir.file("missing-program");
  none = platform::start_process({missing_program}, platform::path_to_utf8(dir.path()), dir.file("job.log"), error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "cannot start " + missing_program + " (error 2)");

  // A file that is not a program fails at the start, not later.
  const std::string not_program = dir.file("not-a-program.exe");
  std::ofstream(platform::path_from_utf8(not_program)) << "plain text\n";
  none = platform::start_process({not_program}, platform::path_to_utf8(dir.path()), dir.file("job.log"), error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "cannot start " + not_program + " (error " + std::to_string(kNotExecutableError) + ")");

  int32_t code = 0;
  EXPECT_FALSE(platform::poll_process(none, code));
}

TEST(Process, RunsInTheWorkingFolderWithTheArgumentsUnchanged) {
  const TempDir dir;
  const std::string work = dir.file("w\xC3\xB6rk dir");
  std::filesystem::create_directory(platform::path_from_utf8(work));
  const std::vector<std::string> args = {
      helper("probe"), "plain", "with space", "", "tab\there", "quote\"inside", "back\\slash", "trail\\",
      "space and trail\\", "\\\\\"", "line\nfeed", "\"", "a \"b\" c\\", "\xC3\xBC" "ber \xE2\x82\xAC",
  };
  std::string error;
  const std::string log = dir.file("probe.log");
  platform::ProcessHandle probe = platform::start_process(args, work, log, error);
  ASSERT_TRUE(probe) << error;
  int32_t code = -1;
  ASSERT_TRUE(wait_for_end(probe, code));
  EXPECT_EQ(code, 0);

  std::vector<std::string> lines = split_lines(read_text(log));
  ASSERT_EQ(lines.size(), args.size());
  ASSERT_EQ(lines[0].rfind("cwd ", 0), 0u) << lines[0];
  EXPECT_TRUE(std::filesystem::equivalent(platform::path_from_utf8(lines[0].substr(4)), platform::path_from_utf8(work)))
      << lines[0];
  for (size_t i = 1; i < args.size(); ++i) EXPECT_EQ(lines[i], "arg " + hex(args[i])) << "argument " << i;
}

TEST(Process, ReplaceFileMovesOverAnExistingFile) {
  const TempDir dir;
  const std::string from = dir.file("new");
  const std::string to = dir.file("old");
  std::ofstream(platform::path_from_utf8(from)) << "new content";
  std::ofstream(platform::path_from_utf8(to)) << "old";
  std::string error;
  ASSERT_TRUE(platform::replace_file(from, to, error)) << error;
  EXPECT_EQ(read_text(to), "new content");
  EXPECT_FALSE(std::filesystem::exists(platform::path_from_utf8(from)));

  EXPECT_FALSE(platform::replace_file(from, to, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_text(to), "new content");
}

TEST(Process, ProcessorCountIsKnown) { EXPECT_GE(platform::processor_count(), 1u); }

}  // namespace
