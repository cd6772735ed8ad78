#include "platform/child_posix.h"

#include <errno.h>
#include <sys/wait.h>

#include <cstring>

namespace platform::posix_child {

std::string errno_text(int err) { return std::strerror(err); }

bool bad_arguments(const std::vector<std::string>& args, std::string& error) {
  if (args.empty() || args[0].empty()) {
    error = "no program given";
    return true;
  }
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      error = "cannot start " + args[0] + " (an argument contains a zero byte)";
      return true;
    }
  }
  return false;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code_of(status);
}

}  // namespace platform::posix_child
