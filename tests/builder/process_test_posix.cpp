// The process runner on POSIX: process groups, priority, descriptors, moves
// across file systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/builder/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace tl::test::process {

const int32_t kCrashExitCode = -SIGSEGV;
const int32_t kKilledExitCode = -SIGKILL;
const int kNotExecutableError = EACCES;
const char* const kProgramSuffix = "";

namespace {

struct ProcStat {
  char state = '?';
  long pgrp = -1;
  long nice = 0;
};

bool read_stat(const std::string& pid, ProcStat& out) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  size_t close = text.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  fields >> out.state >> skip >> out.pgrp;  // fields 3, 4, 5
  for (int i = 6; i < 19; ++i) fields >> skip;
  fields >> out.nice;  // field 19
  return !fields.fail();
}

// Live (not yet ended) members of the process group.
std::set<long> group_members(long pgid) {
  std::set<long> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcStat st;
    if (read_stat(name, st) && st.pgrp == pgid && st.state != 'Z' && st.state != 'X') members.insert(std::stol(name));
  }
  return members;
}

std::set<int> open_descriptors(long pid) {
  std::set<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

TEST(ProcessPosix, KillEndsTheWholeGroupAtLowerPriorityWithoutOurDescriptors) {
  const TempDir dir;
  // A descriptor opened without close-on-exec, as another thread might.
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  std::string error;
  const std::string log = dir.file("group.log");
  platform::ProcessHandle job = platform::start_process({helper("spawn_and_sleep"), helper("sleeper")},
                                                        platform::path_to_utf8(dir.path()), log, error);
  close(stray);
  ASSERT_TRUE(job) << error;
  const long pid = static_cast<long>(job.id());
  ASSERT_TRUE(wait_for_text(log, "spawned\n"));
  ASSERT_TRUE(wait_for_text(log, "sleeping\n"));

  std::set<long> members = group_members(pid);
  ASSERT_EQ(members.size(), 2u) << "the program and the one it started";
  EXPECT_TRUE(members.count(pid));
  errno = 0;
  const int own_nice = getpriority(PRIO_PROCESS, 0);
  for (long member : members) {
    ProcStat st;
    ASSERT_TRUE(read_stat(std::to_string(member), st));
    EXPECT_EQ(st.nice, own_nice < 10 ? 10 : own_nice) << "process " << member;
  }
  EXPECT_EQ(open_descriptors(pid), (std::set<int>{0, 1, 2}));

  platform::kill_process(job);
  int32_t code = 0;
  ASSERT_TRUE(platform::poll_process(job, code));
  EXPECT_EQ(code, -SIGKILL);
  // The started program is gone at once; the one it started is ended by
  // the same signal and only waits to be collected by its new parent.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!group_members(pid).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(group_members(pid).empty());
}

TEST(ProcessPosix, ReplaceFileCopiesAcrossFileSystemsKeepingTheMode) {
  const TempDir dir;
  const std::filesystem::path other_fs = "/dev/shm";
  struct stat a, b;
  if (stat(other_fs.c_str(), &a) != 0 || stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string from = (other_fs / ("tl_replace_" + std::to_string(getpid()))).string();
  const std::string to = dir.file("TinLantern-Game");
  std::ofstream(from) << "built";
  ASSERT_EQ(chmod(from.c_str(), 0755), 0);
  std::ofstream(to) << "previous build";
  std::string error;
  ASSERT_TRUE(platform::replace_file(from, to, error)) << error;
  EXPECT_EQ(read_text(to), "built");
  struct stat st;
  ASSERT_EQ(stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(std::filesystem::exists(from));
  // Nothing but the target is left in its folder.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(ProcessPosix, ReplaceFileReportsTheSystemText) {
  const TempDir dir;
  std::string error;
  EXPECT_FALSE(platform::replace_file(dir.file("missing"), dir.file("target"), error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace tl::test::process
