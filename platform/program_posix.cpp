// The program's own path from /proc, and a foreground run through
// posix_spawn.
#include "platform/program.h"

#include <errno.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/child_posix.h"

extern char** environ;

namespace platform {

using posix_child::bad_arguments;
using posix_child::errno_text;
using posix_child::exec_argv;
using posix_child::wait_for;

const char* exe_suffix() { return ""; }

std::string exe_dir() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return ".";
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  if (bad_arguments(args, error)) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!work_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  std::vector<char*> argv = exec_argv(args);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot start " + args[0] + " (" + errno_text(rc) + ")";
    return -1;
  }
  int code = wait_for(pid);
  if (code < 0) error = "cannot wait for " + args[0] + " (" + errno_text(errno) + ")";
  return code;
}

}  // namespace platform
