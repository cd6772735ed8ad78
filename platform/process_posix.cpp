// Outside programs on POSIX: fork and exec, output appended to a log file, a
// process group per program so that killing it also ends what it started.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/process.h"

namespace platform {
namespace {

// The priority of every started program: "below normal".
constexpr int kChildNice = 10;

// Moves a descriptor above the standard ones (keeping it close-on-exec), so
// that setting up 0-2 in the child can never overwrite it.
int above_stdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

// Marks every descriptor from 3 up close-on-exec, including ones other
// threads opened without the flag, so none of them reaches the program.
void cloexec_from_3() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
  long max_fd = sysconf(_SC_OPEN_MAX);
  if (max_fd < 0 || max_fd > 65536) max_fd = 65536;
  for (int fd = 3; fd < max_fd; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Runs in the forked child: only async-signal-safe calls. On failure the
// errno goes back to the parent through `report` and the child ends.
[[noreturn]] void exec_child(char* const* argv, const char* work_dir, int log_fd, int report) {
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  errno = 0;
  int nice_now = getpriority(PRIO_PROCESS, 0);
  if (errno != 0 || nice_now < kChildNice) setpriority(PRIO_PROCESS, 0, kChildNice);

  int err = 0;
  if (dup2(log_fd, 1) < 0 || dup2(log_fd, 2) < 0) err = errno;
  if (err == 0 && work_dir[0] != '\0' && chdir(work_dir) != 0) err = errno;
  if (err == 0) {
    cloexec_from_3();
    execv(argv[0], argv);
    err = errno;
  }
  ssize_t ignored = write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

int32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return 1;
}

}  // namespace

// Nothing to release on POSIX. A child that has ended is reaped here without
// waiting; one still running stays a zombie after it ends, until the
// launcher exits.
void ProcessHandle::close() {
  if (native_ != -1) {
    int status;
    waitpid(static_cast<pid_t>(native_), &status, WNOHANG);
  }
  native_ = -1;
  pid_ = -1;
}

ProcessHandle start_process(const std::vector<std::string>& args, const std::string& work_dir,
                            const std::string& log_path, std::string& error) {
  ProcessHandle handle;
  if (args.empty()) {
    error = "cannot start  (error " + std::to_string(EINVAL) + ")";
    return handle;
  }
  const std::string& program = args[0];
  auto start_error = [&](int err) { error = "cannot start " + program + " (error " + std::to_string(err) + ")"; };

  int log_fd = log_path.find('\0') != std::string::npos
                   ? -1
                   : above_stdio(open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (log_fd < 0) {
    error = "cannot create " + log_path;
    return handle;
  }

  // Everything the child needs is prepared before fork: it must not allocate.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    start_error(errno);
    ::close(log_fd);
    return handle;
  }
  report[0] = above_stdio(report[0]);
  report[1] = above_stdio(report[1]);
  if (report[0] < 0 || report[1] < 0) {
    start_error(errno);
    if (report[0] >= 0) ::close(report[0]);
    if (report[1] >= 0) ::close(report[1]);
    ::close(log_fd);
    return handle;
  }

  pid_t pid = fork();
  if (pid == 0) exec_child(argv.data(), work_dir.c_str(), log_fd, report[1]);
  int fork_errno = errno;
  ::close(report[1]);
  ::close(log_fd);
  if (pid < 0) {
    ::close(report[0]);
    start_error(fork_errno);
    return handle;
  }
  // Also set from here, so the group exists as soon as we return.
  setpgid(pid, pid);

  // The report pipe closes on a successful exec; otherwise it carries errno.
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    start_error(child_errno);
    return handle;
  }
  handle.native_ = pid;
  handle.pid_ = pid;
  return handle;
}

bool poll_process(ProcessHandle& process, int32_t& exit_code) {
  if (process.native_ == -1) return false;
  int status = 0;
  pid_t got = waitpid(static_cast<pid_t>(process.native_), &status, WNOHANG);
  if (got == 0 || (got < 0 && errno == EINTR)) return false;
  // Reaped now, or not ours to wait for any more (then its code is unknown).
  exit_code = got > 0 ? exit_code_of(status) : 1;
  process.native_ = -1;
  return true;
}

// The child is left unreaped (waitid with WNOWAIT), so poll_process still
// reports how it ended.
void kill_process(ProcessHandle& process) {
  if (process.native_ == -1) return;
  pid_t pid = static_cast<pid_t>(process.native_);
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);  // in case it has left its group
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((got == 0 && info.si_pid == pid) || (got < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

unsigned processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

namespace {

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies `from` to a fresh file next to `to` and renames it over `to`, so
// `to` is replaced in one step; then removes `from`.
bool copy_across(const std::string& from, const std::string& to, std::string& error) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0) {
    error = std::strerror(errno);
    ::close(in);
    return false;
  }
  std::string temp = to + ".XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    error = std::strerror(errno);
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  int failure = 0;
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      break;
    }
    if (n == 0) break;
    if (!write_all(out, buffer.data(), static_cast<size_t>(n))) {
      failure = errno;
      break;
    }
  }
  if (failure == 0 && fchmod(out, st.st_mode & 07777) != 0) failure = errno;
  if (failure == 0 && fsync(out) != 0) failure = errno;
  if (::close(out) != 0 && failure == 0) failure = errno;
  ::close(in);
  if (failure == 0 && rename(temp.c_str(), to.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(temp.c_str());
    error = std::strerror(failure);
    return false;
  }
  unlink(from.c_str());
  return true;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to, std::string& error, bool* in_use) {
  if (in_use) *in_use = false;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EXDEV) return copy_across(from, to, error);
  if (in_use) *in_use = errno == ETXTBSY || errno == EBUSY;
  error = std::strerror(errno);
  return false;
}

}  // namespace platform
