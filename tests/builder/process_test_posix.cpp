// The process runner on POSIX: process groups, priority, descriptors, moves
// across file systems.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/desktop.h"
#include "platform/program.h"
#include "tests/builder/build_test_support.h"
#include "tests/builder/process_test_support.h"
#include "tests/support/temp_dir.h"

namespace tl::test::process {

// On POSIX a job ended by a signal reports that signal's number negated, so a segfault gives
// -SIGSEGV and a kill gives -SIGKILL.
const int32_t kCrashExitCode = -SIGSEGV;
const int32_t kKilledExitCode = -SIGKILL;
const char* const kTextFileStartError = "permission denied";  // no execute bit
const char* const kProgramSuffix = "";

namespace {

// Holds three fields of /proc/<pid>/stat. The defaults '?' and pgrp -1 keep an unparsed entry from
// matching any real group.
struct ProcStat {
  char state = '?';
  long pgrp = -1;
  long nice = 0;
};

// Fails when the process has gone (no stat file) or when the line does not parse.
bool read_stat(const std::string& pid, ProcStat& out) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The command name sits in parentheses and may contain blanks or ')', so only the last ')'
  // reliably ends it.
  size_t close = text.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return false;
  // Skipping ") " lands on field 3, the state.
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  fields >> out.state >> skip >> out.pgrp;  // fields 3, 4, 5
  // Skips fields 6 through 18, thirteen in all, so that the next read is field 19.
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

// Each entry in /proc/<pid>/fd is named by a descriptor number.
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
  // Waiting for both lines ensures the grandchild exists and is sleeping before the group is
  // counted.
  ASSERT_TRUE(wait_for_text(log, "spawned\n"));
  ASSERT_TRUE(wait_for_text(log, "sleeping\n"));

  std::set<long> members = group_members(pid);
  ASSERT_EQ(members.size(), 2u) << "the program and the one it started";
  EXPECT_TRUE(members.count(pid));
  errno = 0;
  // Expected nice is at least 10: from own nice 0 the members run at 10, while from own nice 15
  // they keep 15.
  const int own_nice = getpriority(PRIO_PROCESS, 0);
  for (long member : members) {
    ProcStat st;
    ASSERT_TRUE(read_stat(std::to_string(member), st));
    EXPECT_EQ(st.nice, own_nice < 10 ? 10 : own_nice) << "process " << member;
  }
  // Only stdin, stdout and stderr reach the job. The stray descriptor and any descriptor the
  // runner uses internally are both absent.
  EXPECT_EQ(open_descriptors(pid), (std::set<int>{0, 1, 2}));

  platform::kill_process(job);
  int32_t code = 0;
  ASSERT_TRUE(platform::poll_process(job, code));
  EXPECT_EQ(code, -SIGKILL);
  // The started program is gone at once; the one it started is ended by
  // the same signal and only waits to be collected by its new parent.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Checks every 10 ms for up to five seconds. The grandchild turns into a zombie until its new
  // parent collects it, and group_members already leaves zombies out.
  while (!group_members(pid).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(group_members(pid).empty());
}

// Every way of starting a program says in words why it could not start.
TEST(ProcessPosix, StartFailuresAreSaidInWords) {
  const TempDir dir;
  const std::string folder = platform::path_to_utf8(dir.path());
  const std::string plain = dir.file("plain.txt");
  std::ofstream(plain) << "plain text\n";
  const std::string garbage = dir.file("garbage");
  // A file marked executable whose contents the system cannot load, so it fails differently from a
  // file without the execute bit.
  std::ofstream(garbage) << std::string("\x7f" "ELF\x02\x01\x01\xff\xff\xff", 10) << "not a real program";
  ASSERT_EQ(chmod(garbage.c_str(), 0755), 0);
  const std::string sub = dir.file("sub");
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  const std::string absent = dir.file("absent");
  // A folder given as the program fails like a file without the execute bit. A path running
  // through a plain file gets its own words, and failures of the working folder are prefixed with
  // "working folder:".
  const struct {
    std::string program;
    std::string folder;
    const char* words;
  } cases[] = {
      {plain, folder, "permission denied"},
      {garbage, folder, "not an executable for this system"},
      {sub, folder, "permission denied"},
      {absent, folder, "no such file"},
      {plain + "/below", folder, "a folder on its path is not a folder"},
      {helper("exit_with"), absent, "working folder: no such file"},
      {helper("exit_with"), plain, "working folder: a folder on its path is not a folder"},
  };
  // All three ways of starting must give the same message. run_and_wait signals the failure with
  // -1 instead of an exit code.
  for (const auto& c : cases) {
    const std::string expected = "cannot start " + c.program + " (" + c.words + ")";
    std::string error;
    platform::ProcessHandle job = platform::start_process({c.program}, c.folder, dir.file("job.log"), error);
    EXPECT_FALSE(job);
    EXPECT_EQ(error, expected);
    // Clearing the error between calls keeps a message left from one call from satisfying the next
    // check.
    error.clear();
    EXPECT_EQ(platform::run_and_wait({c.program}, c.folder, error), -1);
    EXPECT_EQ(error, expected);
    error.clear();
    EXPECT_FALSE(platform::start_detached({c.program}, c.folder, error));
    EXPECT_EQ(error, expected);
  }
}

// Ignored and blocked signals of ours reach no program started by the job
// runner, the foreground start or the detached start.
TEST(ProcessPosix, EveryStartedProgramBeginsWithDefaultSignals) {
  const TempDir dir;
  const std::string folder = platform::path_to_utf8(dir.path());
  // The previous actions are saved so that the test process gets its own dispositions back.
  const int ignored[] = {SIGPIPE, SIGHUP, SIGTERM, SIGQUIT, SIGUSR2};
  struct sigaction previous[5];
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(sigaction(ignored[i], &ignore, &previous[i]), 0);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGINT);
  // The mask is changed only for this thread, which is the thread that starts all three programs,
  // so a program can inherit it only from here.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

  std::string error;
  const std::string job_log = dir.file("job.log");
  platform::ProcessHandle job = platform::start_process({helper("signal_state")}, folder, job_log, error);
  std::string foreground_error, detached_error;
  const int foreground =
      platform::run_and_wait({helper("signal_state"), dir.file("foreground.txt")}, folder, foreground_error);
  const bool detached =
      platform::start_detached({helper("signal_state"), dir.file("detached.txt")}, folder, detached_error);

  // The signals are restored before any ASSERT, so a failing check cannot return with this process
  // still ignoring or blocking them.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  for (int i = 0; i < 5; ++i) sigaction(ignored[i], &previous[i], nullptr);

  ASSERT_TRUE(job) << error;
  int32_t code = -1;
  ASSERT_TRUE(wait_for_end(job, code));
  ASSERT_EQ(foreground, 0) << foreground_error;
  ASSERT_TRUE(detached) << detached_error;
  // Nothing waits for the detached start, so the test waits until its file shows the last line.
  ASSERT_TRUE(wait_for_text(dir.file("detached.txt"), "SigIgn"));
  // signal_state writes the blocked and ignored masks; all zeros means the program began with
  // nothing blocked and nothing ignored.
  const std::string clean = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  EXPECT_EQ(read_text(job_log), clean);
  EXPECT_EQ(read_text(dir.file("foreground.txt")), clean);
  EXPECT_EQ(read_text(dir.file("detached.txt")), clean);
}

// A program started with SIGCHLD ignored cannot read its children's exit
// codes until it puts the signals back.
TEST(ProcessPosix, ResetSignalDispositionsBringsBackExitCodes) {
  const TempDir dir;
  const std::string folder = platform::path_to_utf8(dir.path());
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "left ignored");
    // Ignoring SIGCHLD changes the whole process, so each case runs in a forked child and leaves
    // the test process untouched.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // With SIGCHLD ignored, POSIX lets ended children be collected automatically, so waiting for
      // a job cannot return its exit status.
      signal(SIGCHLD, SIG_IGN);
      signal(SIGPIPE, SIG_IGN);
      if (reset) platform::reset_signal_dispositions();
      std::string error;
      platform::ProcessHandle job = platform::start_process({helper("exit_with"), "3"}, folder, dir.file("r.log"), error);
      int32_t code = -1;
      // Exit 100 marks a failed start or wait, apart from the 1 for a wrong code or a SIGPIPE
      // still ignored.
      if (!job || !wait_for_end(job, code)) _exit(100);
      struct sigaction pipe_action;
      sigaction(SIGPIPE, nullptr, &pipe_action);
      _exit(code == 3 && pipe_action.sa_handler == SIG_DFL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Without the reset, SIGPIPE stays ignored, so that child exits 1 as long as it started the
    // job and saw its end.
    EXPECT_EQ(WEXITSTATUS(status), reset ? 0 : 1);
  }
}

// A front end killed outright takes its jobs along, and what they started
// (Linux: the job's own death signal and the watchdog).
TEST(ProcessPosix, AJobAndItsChildrenEndWithTheFrontEndThatStartedThem) {
  const TempDir dir;
  const std::string folder = platform::path_to_utf8(dir.path());
  // The pipe carries the job's pid from the forked front end back to the test.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t front_end = fork();
  ASSERT_GE(front_end, 0);
  // The child plays the front end: it starts the job, reports its pid (or -1 if the start failed),
  // and then sleeps in pause until it is killed.
  if (front_end == 0) {
    close(report[0]);
    std::string error;
    platform::ProcessHandle job = platform::start_process({helper("spawn_and_sleep"), helper("sleeper")}, folder,
                                                          dir.file("s.log"), error);
    long pid = job ? static_cast<long>(job.id()) : -1;
    ssize_t ignored = write(report[1], &pid, sizeof pid);
    (void)ignored;
    pause();
    _exit(0);
  }
  close(report[1]);
  // Whatever way the test ends, the front end and the job end with it: a
  // front end left waiting would hold the test's output open.
  long job = -1;
  // The destructor runs on every way out, including an ASSERT return. It kills and collects the
  // front end, then kills the job's whole group through the negated pid.
  struct EndLeftovers {
    pid_t& front_end;
    long& job;
    ~EndLeftovers() {
      if (front_end > 0) {
        kill(front_end, SIGKILL);
        waitpid(front_end, nullptr, 0);
      }
      if (job > 0) kill(-static_cast<pid_t>(job), SIGKILL);
    }
  } end_leftovers{front_end, job};
  // The read blocks until the front end has written the pid.
  ASSERT_EQ(read(report[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
  close(report[0]);
  ASSERT_GT(job, 0);
  // "spawned" comes once the shell that started the sleeper has ended.
  ASSERT_TRUE(wait_for_text(dir.file("s.log"), "spawned"));
  ASSERT_TRUE(wait_for_text(dir.file("s.log"), "sleeping"));
  ASSERT_EQ(group_members(job).size(), 2u) << "the job and the program it started";
  // SIGKILL lets the front end run none of its own code, so the job must end through something set
  // up before the kill.
  ASSERT_EQ(kill(front_end, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(front_end, &status, 0), front_end);
  // The front end has been collected, so marking it -1 stops the destructor from signalling a pid
  // that may be reused.
  front_end = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!group_members(job).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(group_members(job).empty()) << "the job or its child outlived the front end";
}

TEST(ProcessPosix, ReplaceFileCopiesAcrossFileSystemsKeepingTheMode) {
  const TempDir dir;
  const std::filesystem::path other_fs = "/dev/shm";
  struct stat a, b;
  // The test is skipped unless /dev/shm exists on another device. Only then can replace_file not
  // simply rename and must copy across instead.
  if (stat(other_fs.c_str(), &a) != 0 || stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // The pid in the name keeps parallel test runs from sharing one source file.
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
  // The copy keeps the source's permission bits, here 0755.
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
  // The message is the system's own text for a missing source, not a phrase of the runner.
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace tl::test::process
