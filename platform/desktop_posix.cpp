// The detached game start on POSIX systems: fork twice, so that the game is
// adopted by init in a session of its own.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/child_posix.h"
#include "platform/desktop.h"

namespace platform {

using posix_child::bad_arguments;
using posix_child::errno_text;
using posix_child::exec_argv;
using posix_child::wait_for;

bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  if (bad_arguments(args, error)) return false;
  // Everything exec needs is prepared before forking: between fork and exec
  // only async-signal-safe calls are made.
  std::vector<char*> argv = exec_argv(args);
  const char* program = args[0].c_str();
  const char* dir = work_dir.empty() ? nullptr : work_dir.c_str();
  // The grandchild reports a failed chdir or exec as an errno over this
  // pipe; a successful exec closes it (close-on-exec) without a word.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "cannot start " + args[0] + " (" + errno_text(errno) + ")";
    return false;
  }
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    error = "cannot start " + args[0] + " (" + errno_text(err) + ")";
    return false;
  }
  if (child == 0) {
    // Intermediate child: a session of its own, then the game as its child,
    // and out at once, so the game is adopted by init and never a zombie of
    // ours.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // No descriptor of the launcher's but the standard ones and the report
    // pipe reaches the game.
    if (fds[1] > 3) ::close_range(3, static_cast<unsigned>(fds[1] - 1), 0);
    ::close_range(static_cast<unsigned>(fds[1] + 1), ~0u, 0);
    int err = 0;
    if (dir && ::chdir(dir) != 0) {
      err = errno;
    } else {
      ::execv(program, argv.data());
      err = errno;
    }
    ssize_t ignored = ::write(fds[1], &err, sizeof(err));
    (void)ignored;
    _exit(127);
  }
  ::close(fds[1]);
  int intermediate = wait_for(child);
  int err = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &err, sizeof(err));
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof(err))) {
    error = "cannot start " + args[0] + " (" + errno_text(err) + ")";
    return false;
  }
  if (intermediate != 0) {
    error = "cannot start " + args[0] + " (fork failed)";
    return false;
  }
  return true;
}

}  // namespace platform
