// The program's own path from /proc, and a foreground run through the one
// spawn primitive.
#include "platform/program.h"

#include <errno.h>
#include <unistd.h>

#include "platform/child_posix.h"
#include "platform/spawn_posix.h"

namespace platform {

using posix_child::bad_arguments;
using posix_child::errno_text;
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
  // The game in the foreground: our process group (the terminal's Ctrl-C and
  // hang-up reach it too), and on Linux it ends with us.
  posix::SpawnOptions options;
  options.work_dir = work_dir;
  options.ends_with_caller = true;
  int err = 0;
  pid_t pid = posix::spawn(args, options, err);
  if (pid < 0) {
    error = "cannot start " + args[0] + " (" + errno_text(err) + ")";
    return -1;
  }
  int code = wait_for(pid);
  if (code < 0) error = "cannot wait for " + args[0] + " (" + errno_text(errno) + ")";
  return code;
}

}  // namespace platform
