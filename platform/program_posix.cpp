// A foreground run through the one spawn primitive.
#include "platform/program.h"

#include <errno.h>
#include <unistd.h>

#include "platform/child_posix.h"
#include "platform/exit_status.h"
#include "platform/spawn_posix.h"

namespace platform {

using posix_child::bad_arguments;
using posix_child::errno_text;
using posix_child::start_error_text;
using posix_child::wait_for;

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
    error = "cannot start " + args[0] + " (" + start_error_text(err) + ")";
    return -1;
  }
  int code = 0;
  if (!wait_for(pid, code)) {
    error = "cannot wait for " + args[0] + " (" + errno_text(errno) + ")";
    return -1;
  }
  // A shell's status: 128 + signal for a program killed by one.
  const int signal = ending_signal(code);
  return signal != 0 ? 128 + signal : code;
}

}  // namespace platform
