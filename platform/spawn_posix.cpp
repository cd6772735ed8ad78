// Starting a program on POSIX: fork, set the child up with async-signal-safe
// calls only, exec. A failed set-up or exec comes back as an errno value over
// a close-on-exec pipe that a successful exec closes without a word.
#include "platform/spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::posix {
namespace {

// The priority of programs started "below normal".
constexpr int kLowerNice = 10;

// Moves a descriptor above the standard ones (keeping it close-on-exec), so
// that setting up 0-2 in the child can never overwrite it.
int above_stdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

// Marks every descriptor from 3 up close-on-exec, including ones other
// threads opened without the flag, so none of them reaches the program.
// close_range with CLOSE_RANGE_CLOEXEC needs Linux 5.11; older kernels and
// other systems take the loop.
void cloexec_from_3() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
  long max_fd = ::sysconf(_SC_OPEN_MAX);
  if (max_fd < 0 || max_fd > 65536) max_fd = 65536;
  for (int fd = 3; fd < max_fd; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void default_signals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
}

// Everything the child needs, made before fork: it must not allocate.
struct ChildPlan {
  char* const* argv;
  const char* work_dir;  // null: stay
  int output;
  int errors;
  int report;
  pid_t parent;
  const SpawnOptions* options;
};

[[noreturn]] void report_and_exit(int report, int err) {
  ssize_t ignored = ::write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  const SpawnOptions& o = *plan.options;
  default_signals();
  if (o.detached) {
    if (::setsid() < 0) report_and_exit(plan.report, errno);
    // The program is the child of this short-lived one, which ends at once:
    // the program is adopted by init and is never ours to collect.
    pid_t program = ::fork();
    if (program < 0) report_and_exit(plan.report, errno);
    if (program > 0) _exit(0);
  } else if (o.own_group) {
    ::setpgid(0, 0);
    if (o.watchdog >= 0) {
      const int32_t group = static_cast<int32_t>(::getpid());
      ::send(o.watchdog, &group, sizeof group, MSG_NOSIGNAL);
    }
  }
#ifdef __linux__
  if (o.ends_with_caller) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The caller may have ended before the request was made.
    if (::getppid() != plan.parent) _exit(127);
  }
#endif
  if (o.lower_priority) {
    errno = 0;
    int nice_now = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || nice_now < kLowerNice) ::setpriority(PRIO_PROCESS, 0, kLowerNice);
  }
  if ((plan.output >= 0 && ::dup2(plan.output, 1) < 0) || (plan.errors >= 0 && ::dup2(plan.errors, 2) < 0)) {
    report_and_exit(plan.report, errno);
  }
  if (plan.work_dir && ::chdir(plan.work_dir) != 0) report_and_exit(plan.report, -errno);
  cloexec_from_3();
  ::execv(plan.argv[0], plan.argv);
  report_and_exit(plan.report, errno);
}

}  // namespace

pid_t spawn(const std::vector<std::string>& args, const SpawnOptions& options, int& error_number) {
  if (args.empty()) {
    error_number = EINVAL;
    return -1;
  }
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      error_number = EINVAL;
      return -1;
    }
  }
  if (options.work_dir.find('\0') != std::string::npos) {
    error_number = EINVAL;
    return -1;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Copies above 0-2 of the descriptors the program gets, so that setting up
  // 0-2 in the child can never overwrite one before it is used.
  int copies[2] = {-1, -1};
  const int given[2] = {options.output, options.errors};
  int report[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {copies[0], copies[1], report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  for (int i = 0; i < 2; ++i) {
    if (given[i] >= 0 && (copies[i] = ::fcntl(given[i], F_DUPFD_CLOEXEC, 3)) < 0) {
      error_number = errno;
      close_all();
      return -1;
    }
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error_number = errno;
    report[0] = report[1] = -1;
    close_all();
    return -1;
  }
  report[0] = above_stdio(report[0]);
  report[1] = above_stdio(report[1]);
  if (report[0] < 0 || report[1] < 0) {
    error_number = errno;
    close_all();
    return -1;
  }

  ChildPlan plan{argv.data(), options.work_dir.empty() ? nullptr : options.work_dir.c_str(), copies[0], copies[1],
                 report[1], ::getpid(), &options};
  pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  const int fork_errno = errno;
  const int report_fd = report[0];
  report[0] = -1;
  close_all();
  report[0] = report_fd;
  if (pid < 0) {
    ::close(report[0]);
    error_number = fork_errno;
    return -1;
  }
  // Also from here, so the group exists as soon as we return.
  if (options.own_group && !options.detached) ::setpgid(pid, pid);

  // A detached start collects the short-lived middle process first; the
  // program's report comes after it (the pipe closes when the program has
  // exec'd or died).
  int middle_status = 0;
  if (options.detached) {
    while (::waitpid(pid, &middle_status, 0) < 0 && errno == EINTR) {
    }
  }
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    if (!options.detached) {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    error_number = child_errno;
    return -1;
  }
  if (options.detached) {
    if (!WIFEXITED(middle_status) || WEXITSTATUS(middle_status) != 0) {
      error_number = EAGAIN;
      return -1;
    }
    return 0;
  }
  return pid;
}

}  // namespace platform::posix
