// The process runner on Windows: the exit codes and error numbers of the
// system; a job object holds each program and what it starts, and a program
// inherits no handle but its output's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/builder/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace tl::test::process {

const int32_t kCrashExitCode = static_cast<int32_t>(0xC0000005u);  // access violation
const int32_t kKilledExitCode = 1;
const char* const kTextFileStartError = "not an executable for this system";
const char* const kProgramSuffix = ".exe";

namespace {

// True once the process with this id has ended (or is unknown).
bool process_ends(DWORD pid, DWORD milliseconds) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Starts start_child (which starts a sleeper and waits); returns the
// sleeper's process id, 0 on failure.
DWORD start_with_child(const TempDir& dir, const std::string& name, platform::ProcessHandle& job) {
  std::string error;
  const std::string pid_file = dir.file(name + ".pid");
  job = platform::start_process({helper("start_child"), helper("sleeper"), pid_file},
                                platform::path_to_utf8(dir.path()), dir.file(name + ".log"), error);
  EXPECT_TRUE(job) << error;
  if (!job || !wait_for_text(dir.file(name + ".log"), "spawned")) return 0;
  return static_cast<DWORD>(std::strtoul(read_text(pid_file).c_str(), nullptr, 10));
}

TEST(ProcessWindows, KillingOrLettingGoEndsWhatTheProgramStarted) {
  const TempDir dir;
  for (bool kill_first : {true, false}) {
    SCOPED_TRACE(kill_first ? "killed" : "handle let go while running");
    platform::ProcessHandle job;
    const DWORD child = start_with_child(dir, kill_first ? "killed" : "let-go", job);
    ASSERT_NE(child, 0u);
    EXPECT_FALSE(process_ends(child, 0));
    if (kill_first) {
      platform::kill_process(job);
      int32_t code = 0;
      ASSERT_TRUE(platform::poll_process(job, code));
      EXPECT_EQ(code, kKilledExitCode);
    } else {
      job = platform::ProcessHandle();
    }
    EXPECT_TRUE(process_ends(child, 5000)) << "the program's own child outlived it";
  }
}

TEST(ProcessWindows, InheritsNoHandleButItsOutput) {
  const TempDir dir;
  const std::string secret = dir.file("secret.txt");
  std::FILE* file = platform::open_file(secret, "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not for the jobs", file);
  std::fclose(file);
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE handle = CreateFileW(platform::utf8_to_wide(secret).c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::string error;
  const std::string log = dir.file("probe.log");
  platform::ProcessHandle probe = platform::start_process(
      {helper("read_handle"), std::to_string(reinterpret_cast<intptr_t>(handle))}, platform::path_to_utf8(dir.path()),
      log, error);
  int32_t code = -1;
  ASSERT_TRUE(probe) << error;
  ASSERT_TRUE(wait_for_end(probe, code));
  CloseHandle(handle);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_text(log), "not inherited\n");
}

}  // namespace
}  // namespace tl::test::process
