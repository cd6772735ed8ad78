/*
 * Tests the platform process runner by starting small helper programs found through helper(), each
 * in a fresh TempDir with its own working folder and log path. Most tests start a job with
 * start_process, wait for its end with wait_for_end or poll_process, and then check the exit code
 * and the log text. The crash code, the kill code and the start error for a text file come from
 * per-platform constants, so the same expectations hold on every system. Other tests cover
 * kill_processes, the log cap, replace_file and processor_count.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// Both runs write to the same log, so this checks that a second start appends to the log rather
// than truncating it.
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

  // Going by this text, exit_with prints its second argument on stdout and again with " (stderr)"
  // on stderr. Both streams reach the one log in order, and the runs follow each other.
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
  // The sleeper runs for sixty seconds, so an immediate poll must report that it has not ended
  // yet.
  EXPECT_FALSE(platform::poll_process(sleeper, code));
  platform::kill_process(sleeper);
  // Killing waits for the end, so the next look already sees it.
  ASSERT_TRUE(platform::poll_process(sleeper, code));
  EXPECT_EQ(code, kKilledExitCode);
}

TEST(Process, StartFailuresNameTheLogOrTheProgram) {
  const TempDir dir;
  std::string error;
  // The parent folder does not exist, so the log cannot be created. The start fails before any
  // program runs, and the error names the log path.
  const std::string missing_log = dir.file("no such folder") + "/job.log";
  platform::ProcessHandle none = platform::start_process({helper("exit_with"), "0"}, platform::path_to_utf8(dir.path()), missing_log, error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "cannot create " + missing_log);

  const std::string missing_program = dir.file("missing-program");
  none = platform::start_process({missing_program}, platform::path_to_utf8(dir.path()), dir.file("job.log"), error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "cannot start " + missing_program + " (no such file)");

  // A file that is not a program fails at the start, not later.
  const std::string not_program = dir.file("not-a-program.exe");
  std::ofstream(platform::path_from_utf8(not_program)) << "plain text\n";
  none = platform::start_process({not_program}, platform::path_to_utf8(dir.path()), dir.file("job.log"), error);
  EXPECT_FALSE(none);
  // The wording differs per platform, which is why kTextFileStartError is a constant; on POSIX it
  // is "permission denied" because the file has no execute bit.
  EXPECT_EQ(error, "cannot start " + not_program + " (" + kTextFileStartError + ")");

  int32_t code = 0;
  // A handle from a failed start never reports an end.
  EXPECT_FALSE(platform::poll_process(none, code));
}

TEST(Process, RunsInTheWorkingFolderWithTheArgumentsUnchanged) {
  const TempDir dir;
  // The working folder name holds a space and non-ASCII UTF-8 bytes, to test path conversion in
  // both directions.
  const std::string work = dir.file("w\xC3\xB6rk dir");
  std::filesystem::create_directory(platform::path_from_utf8(work));
  // The arguments cover the empty string, blanks, a tab, quotes, backslashes at the end and before
  // quotes, a newline and multibyte UTF-8. These are the cases that any quoting on the way to the
  // program could alter.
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

  // probe writes one "cwd " line and then one "arg " line for each argument after args[0]. The
  // line count therefore equals args.size(): the cwd line takes the place of the program name.
  std::vector<std::string> lines = split_lines(read_text(log));
  ASSERT_EQ(lines.size(), args.size());
  ASSERT_EQ(lines[0].rfind("cwd ", 0), 0u) << lines[0];
  // The paths are compared with equivalent rather than as strings, because the reported folder may
  // be spelled differently but name the same directory.
  EXPECT_TRUE(std::filesystem::equivalent(platform::path_from_utf8(lines[0].substr(4)), platform::path_from_utf8(work)))
      << lines[0];
  // The arguments are compared as hex, so "line\nfeed" still fits on one log line and split_lines
  // stays aligned with args.
  for (size_t i = 1; i < args.size(); ++i) EXPECT_EQ(lines[i], "arg " + hex(args[i])) << "argument " << i;
}

// Every job is ended first and all are waited for together; a job that has
// already ended and an empty handle are let be.
TEST(Process, KillProcessesEndsThemAllAtOnce) {
  const TempDir dir;
  const std::string folder = platform::path_to_utf8(dir.path());
  std::string error;
  std::vector<platform::ProcessHandle> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(platform::start_process({helper("sleeper"), "60"}, folder, dir.file("sleep.log"), error));
    ASSERT_TRUE(jobs.back()) << error;
  }
  platform::ProcessHandle ended = platform::start_process({helper("exit_with"), "4"}, folder, dir.file("e.log"), error);
  ASSERT_TRUE(ended) << error;
  int32_t code = -1;
  ASSERT_TRUE(wait_for_end(ended, code));
  ASSERT_EQ(code, 4);
  platform::ProcessHandle empty;
  // The list mixes an empty handle, a null pointer and a job that has already ended in with the
  // six sleepers; kill_processes must pass over them.
  std::vector<platform::ProcessHandle*> all = {&empty, nullptr, &ended};
  for (platform::ProcessHandle& job : jobs) all.push_back(&job);

  const auto start = std::chrono::steady_clock::now();
  platform::kill_processes(all);
  // Each sleeper would run for sixty seconds, so finishing under four seconds shows that they were
  // all ended and collected.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0);
  for (platform::ProcessHandle& job : jobs) {
    ASSERT_TRUE(platform::poll_process(job, code)) << "killing waits for the end";
    EXPECT_EQ(code, kKilledExitCode);
  }
  EXPECT_FALSE(platform::poll_process(empty, code));
}

// A program that prints without end fills no disk: past the cap its log
// keeps the first and the last part and says how much it left out.
TEST(Process, ALogPastItsCapKeepsBothEnds) {
  const TempDir dir;
  const std::string folder = platform::path_to_utf8(dir.path());
  std::string expected;
  // Each piece is 16 characters ("line " plus 10 digits plus ";"). So 62,500 pieces make exactly
  // 1,000,000 bytes, and the resize below only pins the length.
  for (int n = 0; expected.size() < 1000000; ++n) {
    char piece[32];
    std::snprintf(piece, sizeof piece, "line %010d;", n);
    expected += piece;
  }
  expected.resize(1000000);
  struct Case {
    uint64_t cap;
    std::string log;
  } cases[] = {
      {100000, expected.substr(0, 50000) + platform::CappedOutput::dropped_line(900000) + expected.substr(950000)},
      {1000000, expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    const std::string log = dir.file("chatter-" + std::to_string(c.cap) + ".log");
    std::string error;
    platform::ProcessHandle job = platform::start_process({helper("chatter"), "1000000"}, folder, log, error, c.cap);
    ASSERT_TRUE(job) << error;
    int32_t code = -1;
    ASSERT_TRUE(wait_for_end(job, code));
    EXPECT_EQ(code, 0);
    // Complete as soon as the end has been seen.
    const std::string text = read_text(log);
    ASSERT_EQ(text.size(), c.log.size());
    EXPECT_TRUE(text == c.log);
  }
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

  // The source is gone after the first move, so the second call must fail with a message and leave
  // the target as it was.
  EXPECT_FALSE(platform::replace_file(from, to, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_text(to), "new content");
}

TEST(Process, ProcessorCountIsKnown) { EXPECT_GE(platform::processor_count(), 1u); }

}  // namespace
